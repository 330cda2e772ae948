// The console on the controlling terminal (/dev/tty), never on standard input
// or output, so redirecting those changes nothing on the screen.
//
// Every sequence sent to the terminal:
//   ESC [ 0 ; N ; 40 m foreground N (30-37, 90-97 for the bright colours 8-15;
//                      37, the DOS screen's light grey, for the start-up
//                      colour) on black, ESC [ 0 ; N ; 40 ; 5 m blinking: with
//                      colours on, every cell of the 80x25 screen, blank or
//                      not, is drawn on black, as on a DOS screen
//   ESC [ 0 m          the terminal's own colours: with NO_COLOR set and not
//                      empty, where only ESC [ 0 m and ESC [ 0 ; 5 m (the same,
//                      blinking) are sent; outside the screen on a larger
//                      window; and at the end, when the terminal is given back
//                      (before the fresh row below), so that what follows comes
//                      in the terminal's colours
//   ESC [ H ESC [ 2 J  home and erase the display, before a full repaint, in
//                      the pen set before it (on black with colours on: the
//                      terminals erase with the background in force). On a
//                      terminal whose TERM says it erases in its own
//                      background (screen, tmux, ...), the repaint then
//                      writes every cell of the screen in view, the blanks
//                      as spaces on black, each row to its end; a monochrome
//                      one (vt100, xterm-mono, ...) is sent no colour, as
//                      with NO_COLOR
//   ESC [ K, ESC [ J   on a window larger than 80x25, right after that erase
//                      and in the terminal's own colours: erase the rest of each
//                      of the 25 rows and the rows below, which the screen
//                      leaves to the terminal's background
//   ESC [ R ; C H      cursor to row R, column C
//   BEL                the bell
//   CR LF              when the terminal is given back with the cursor not at
//                      the start of a row, so that what follows starts on a
//                      fresh row below the screen
// Code page 437 bytes go out in the terminal's set (base/charset.h): as the
// UTF-8 of their Unicode characters, or as the byte of a set of one byte a
// character (an ASCII stand-in for a character it lacks); typed bytes are read
// in the same set.
// Autowrap is left on: after a cell in the terminal's last column the cursor
// is always placed explicitly before anything else is written, so no frame
// wraps or scrolls the terminal.
//
// Keys typed before the terminal was taken went through its found settings
// (Enter turned into LF, the end-of-file key into NUL) and are read as they
// were typed. An open escape sequence waits up to 120 ms for its next byte;
// one that does not come within 10 ms comes after a pause, which the key
// decoder weighs (Esc and then a key, or a sequence from a slow link).
//
// Here the terminal is drawn on and its keys read; its settings
// (tty_settings.h) and the signals around it (terminal_hold.h) are kept
// apart. It is switched to raw input and back to exactly the found settings
// on every way out: a normal end, a run-time error, the break key, and every
// catchable signal whose default action ends the process. A program started
// in the background says so once and waits, stopped, until it is in the
// foreground before taking the terminal. A stop from elsewhere (SIGTSTP) gives the
// terminal back and stops; on continuing (after SIGSTOP as well, which leaves
// the terminal in whatever settings the shell put back) the terminal is taken
// again at once, once in the foreground, and the screen drawn anew; a change
// of the window size draws it anew too.
#pragma once

#include "terminal/key_decoder.h"
#include "terminal/terminal.h"
#include "terminal/tty_settings.h"

namespace zymro {

class TtyTerminal : public Terminal {
 public:
  // Opens /dev/tty (or the path given, or where it is null the descriptor,
  // as OpenControllingTerminal takes them) and takes it over. Returns 0, or the
  // errno of the failure (ENXIO or ENOTTY when the process has no
  // controlling terminal). The name begins the note on standard error about
  // a small window; without one the name the program was started by.
  int Open(const char* program_name = nullptr, const char* path = "/dev/tty",
           int descriptor = -1);
  // Gives the terminal back as it was found; safe to call more than once.
  // When the window was smaller than the screen and hid a cell that was
  // drawn (or the cursor at a prompt), says so on standard error.
  void Restore();

  void Present(const Screen& screen) override;
  int ReadKey() override;
  bool TakeBreak() override;
  void DiscardTypeAhead() override;

 private:
  void Emit(const char* bytes, int length);
  void Emit(const char* text);
  void EmitNumber(int value);
  void EmitMove(int row, int column);
  void EmitColour(unsigned char colour);
  // Moves the cursor forward to the column over blanks by writing them, when
  // that is shorter than a move.
  void SkipBlanks(int row, int column);
  void Flush();
  void QuerySize();
  void Draw(const Screen& screen, bool full);
  // How a cell looks on this terminal: all blanks alike, on black with
  // colours on, no colour with NO_COLOR.
  Cell Shown(const Cell& cell) const;
  Cell Blank() const;  // how every blank looks
  void EmitClear();
  void NoteHidden(const Screen& screen, int top, int visible, int width, bool full);
  void SayWindowTooSmall();

  int fd_ = -1;
  bool open_ = false;
  bool started_ = false;  // the first frame has been sent
  bool no_colour_ = false;  // NO_COLOR, or a monochrome terminal
  bool paint_blanks_ = false;  // colours on a terminal erasing in its own background
  const char* program_name_ = nullptr;
  TtySettings settings_ = {};
  int rows_ = kRows;
  int columns_ = kColumns;
  int top_ = 0;  // screen rows above the terminal's first row (small windows)
  bool hidden_ = false;  // a drawn cell, or a prompt's cursor, fell outside
  const Screen* screen_ = nullptr;  // the screen last shown, to draw anew
  int bells_ = 0;  // rung and not yet sent
  KeyDecoder decoder_;
  unsigned char input_[64] = {};
  int input_next_ = 0;
  int input_end_ = 0;
  int input_typed_before_ = 0;  // input_ bytes typed before the terminal was taken
  // The break checks since the terminal was last asked whether keys came
  // (TakeBreak asks it at every kChecksPerLook-th check, not at each one).
  int checks_since_look_ = 0;
  bool waited_ = false;  // a sequence is open and its rest did not come at once
  bool ended_ = false;   // the terminal hung up or failed: no key will come

  // What the terminal shows, so that only changed cells are sent.
  Cell front_[kRows][kColumns];
  int cursor_row_ = 0;  // the terminal's cursor; 0 when not known
  int cursor_column_ = 0;
  int colour_ = -1;  // the colour last set, as Shown() gives it; -1 when not known

  char out_[16384] = {};
  int out_length_ = 0;
};

}  // namespace zymro
