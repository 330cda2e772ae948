// The console on the controlling terminal (/dev/tty), never on standard input
// or output, so redirecting those changes nothing on the screen.
//
// Every sequence sent to the terminal:
//   ESC [ ? 7 l        autowrap off, with the first frame: the program wraps
//                      and scrolls its own screen
//   ESC [ ? 7 h        autowrap back on, when the terminal is given back
//   ESC [ 0 m          default colours; ESC [ 0 ; 5 m the same, blinking
//   ESC [ 0 ; N m      foreground N (30-37, 90-97 for the bright colours 8-15),
//                      ESC [ 0 ; N ; 5 m blinking; the background is never set
//   ESC [ H ESC [ 2 J  home and erase the display, before a full repaint
//   ESC [ R ; C H      cursor to row R, column C
//   BEL                the bell
// Code page 437 bytes go out as the UTF-8 of their Unicode characters.
//
// The terminal is switched to raw input (no echo, no line editing, no flow
// control, Ctrl-Z and Ctrl-\ as plain bytes) and back to exactly the saved
// settings on every way out: a normal end, a run-time error, the break key,
// SIGTERM, SIGHUP and SIGQUIT. A stop from elsewhere (SIGTSTP) gives the
// terminal back, stops, and on continuing takes it again and draws the screen
// anew; so does a change of the window size.
#pragma once

#include <termios.h>

#include "shared/console.h"
#include "shared/key_decoder.h"

namespace zymro {

class TtyTerminal : public Terminal {
 public:
  // Opens /dev/tty and takes it over. Returns 0, or the errno of the failure
  // (ENXIO or ENOTTY when the process has no controlling terminal).
  int Open();
  // Gives the terminal back as it was found; safe to call more than once.
  void Restore();

  void Present(Screen& screen) override;
  int ReadKey() override;
  bool TakeBreak() override;
  void DiscardTypeAhead() override;

  // Bytes sent to the terminal so far, for measurements.
  long bytes_sent() const { return bytes_sent_; }

 private:
  void Emit(const char* bytes, int length);
  void Emit(const char* text);
  void EmitNumber(int value);
  void EmitMove(int row, int column);
  void EmitColour(unsigned char colour);
  void Flush();
  void QuerySize();
  void Draw(Screen& screen, bool full);

  int fd_ = -1;
  bool open_ = false;
  bool started_ = false;  // the first frame has been sent
  int rows_ = kRows;
  int columns_ = kColumns;
  int top_ = 0;  // screen rows above the terminal's first row (small windows)
  Screen* screen_ = nullptr;
  KeyDecoder decoder_;
  unsigned char input_[64] = {};
  int input_next_ = 0;
  int input_end_ = 0;

  // What the terminal shows, so that only changed cells are sent.
  Cell front_[kRows][kColumns];
  bool front_known_[kRows][kColumns] = {};
  int cursor_row_ = 0;  // the terminal's cursor; 0 when not known
  int cursor_column_ = 0;
  int colour_ = -1;  // the colour last set; -1 when not known

  char out_[16384] = {};
  int out_length_ = 0;
  long bytes_sent_ = 0;
};

}  // namespace zymro
