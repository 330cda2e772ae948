// The terminal a run holds: its settings as found and as the run wants them,
// and the signals around it. Both consoles that talk to a terminal (the
// screen and line mode) hold it through here, so there is one set of signal
// handlers and one way out for both:
//   SIGINT    the break key: a flag, asked by TakeBreakSignal().
//   SIGWINCH  the window changed: a flag, asked by TakeRedraw().
//   SIGTSTP   a stop from elsewhere: the terminal is given back, the process
//             stops, and on continuing the run takes it again.
//   SIGCONT   the run takes the terminal again at its next frame or key, and
//             draws anew: the shell may have put its own settings back while
//             the process was stopped by SIGSTOP, which no program can catch.
//   every other catchable signal whose default action ends the process: the
//             terminal is given back and the process ends by that signal (the
//             faults handled on a stack of their own).
// The handlers only set flags, write a byte to a pipe (WakeFd()) so that a
// read waiting on the terminal wakes at once, and, for a stop or an end,
// give the terminal back with async-signal-safe calls. A handler waits at
// most half a second on output held up (flow control, a reader that has
// stopped reading) for the bytes that close a colour and a row, then sets
// the settings at once: the stop or the end is never held up by the
// terminal.
#pragma once

#include <termios.h>

namespace zymro {

// Takes the terminal open on fd: installs the handlers and sets the held
// settings, giving back the saved ones on every way out. While the process
// is in the background it says once on standard error
// "NAME: waiting to be brought to the foreground" and waits, stopped, until
// it is in the foreground. fresh_row is what starts a fresh row on this
// terminal in the held settings. Returns 0, or the errno of the failure, in
// which case the signals are as they were.
int HoldTerminal(int fd, const struct termios& saved, const struct termios& held,
                 const char* fresh_row, const char* program_name);

// After a stop or a continue: takes the terminal again, waiting for the
// foreground. Returns 1 when it was taken again (and the next TakeRedraw()
// is true), 0 when there was nothing to do, -1 when it cannot be taken.
int RetakeTerminal();

// Gives the terminal back as it was found, starting a fresh row first when
// the last write left the cursor inside one, and puts the signals back as
// they were. Safe to call more than once, and when nothing is held.
void ReleaseTerminal();

// What the terminal shows after the last complete write: whether its cursor
// is at the start of a row and its colour the default one. Giving the
// terminal back ends a colour and a row left open.
void NoteTerminalShows(bool at_row_start, bool plain_colour);
bool TerminalAtRowStart();

// The break key was pressed, or the terminal hung up (NoteBreak()), which
// ends the run the same way.
bool BreakPending();
bool TakeBreakSignal();
void NoteBreak();

// The screen is to be drawn anew (a window change, a continue).
bool RedrawPending();
bool TakeRedraw();

// Of the next at_most bytes read from the terminal, how many were already
// waiting when it was last taken: those went through the found settings'
// input handling (Enter made LF, say) and are to be read as they were typed.
int TakeTypedAhead(int at_most);

// Readable when a signal came since the last ClearWakes(); -1 without one.
int WakeFd();
void ClearWakes();

// For tests only: gives back what a test left held and clears every flag,
// so that the next test starts as the process did.
void ResetTerminalHoldForTest();

}  // namespace zymro
