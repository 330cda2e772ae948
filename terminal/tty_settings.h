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

// Opens the controlling terminal (/dev/tty, or the path given: program
// start's other name for it where /dev/tty cannot be opened) and reads its
// settings into found. Returns 0, or the errno of the failure (ENXIO or
// ENOTTY when the process has no controlling terminal), with nothing left
// open.
int OpenControllingTerminal(int& fd, struct termios& found, const char* path = "/dev/tty");

// The settings to hold the terminal in, made from those it was found in.
TtySettings MakeTtySettings(const struct termios& found);

// A byte typed before the terminal was taken, as it was typed: the found
// settings turned Enter (CR) into LF and the end-of-file key into NUL.
unsigned char AsTyped(const struct termios& found, unsigned char byte);

}  // namespace zymro
