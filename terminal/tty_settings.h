// The real terminal's settings: how it was found, and the raw settings the
// screen holds it in, with no echo, no line editing and no flow control,
// Ctrl-C the interrupt key (the break key) and Ctrl-Z and Ctrl-\ plain
// bytes. The hold (terminal_hold.h) sets the raw ones and gives the found
// ones back on every way out.
#pragma once

#include <termios.h>

namespace zymro {

struct TtySettings {
  struct termios found;
  struct termios raw;
  // The found settings' erase character, which stays an erase key (read as
  // Backspace); 0 when they have none, or when it is Ctrl-C, the break key.
  unsigned char erase;
};

// Opens the controlling terminal (/dev/tty, or the path given) and reads
// its settings into found. Where path is null, the terminal is descriptor,
// a standard stream already open on it for reading and writing (program
// start's way to it where /dev/tty cannot be opened), duplicated, not
// opened again by name: a terminal that belongs to another user (after su
// or setpriv) refuses a new open but serves the one its streams hold.
// Returns 0, or the errno of the failure (ENXIO or ENOTTY when the process
// has no controlling terminal), with nothing left open.
int OpenControllingTerminal(int& fd, struct termios& found, const char* path = "/dev/tty",
                            int descriptor = -1);

// The settings to hold the terminal in, made from those it was found in.
TtySettings MakeTtySettings(const struct termios& found);

// The settings line mode holds the terminal in, made from those it was
// found in: lines edited by the terminal and echoed, Ctrl-C the interrupt
// key (echoed as "^C"), an erase taking a whole UTF-8 character unless the
// set is one of one byte a character (eight_bit). Enter's CR ends a line as
// LF (echoed as a line end), and LF ends one as CR (VEOL; echoed as "^M"),
// so that a line's end says which key ended it: a CR LF pair is then one
// line end (line_terminal.h).
struct termios MakeLineSettings(const struct termios& found, bool eight_bit);

// A byte typed before the terminal was taken, as it was typed: the found
// settings turned Enter (CR) into LF and the end-of-file key into NUL.
unsigned char AsTyped(const struct termios& found, unsigned char byte);

}  // namespace zymro
