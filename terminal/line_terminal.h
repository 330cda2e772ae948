// The console on a terminal that cannot place the cursor (TERM unset, empty
// or "dumb"): nothing is drawn and no escape sequence is sent. The text the
// program writes before it asks for an answer goes to the terminal as plain
// lines (code page 437 in the terminal's set, base/charset.h), and the answer
// is read as a line in the terminal's own line editing, with echo; the line's
// characters then reach the program as the keys typing them would give. Text written after the
// last answer (the title screen, the progress bars) is never shown.
#pragma once

#include <termios.h>

#include "terminal/line_keys.h"
#include "terminal/terminal.h"

namespace zymro {

class LineTerminal : public Terminal {
 public:
  void Present(const Screen& screen) override;
  int ReadKey() override;
  bool TakeBreak() override;
  void DiscardTypeAhead() override;

  // Opens the terminal (the controlling one unless told otherwise) and holds
  // it in line editing with echo, Ctrl-C the interrupt key (the break key).
  // Returns 0, or the errno of the failure with nothing left open or held.
  int Open(const char* path = "/dev/tty");
  // Gives back the terminal's settings as the first read found them, on a
  // fresh row when a question's row was left open (the end of input typed at
  // a question). Every ending signal does the same.
  void Restore();

 private:
  void Collect(unsigned char byte);
  void EndLine();
  void Send();
  void ReadLine();
  void AskAgain();

  int fd_ = -1;
  bool held_ = false;  // the terminal is held in the line settings

  // The text written since the last answer: complete lines end in '\n'.
  unsigned char text_[4096] = {};
  unsigned char question_[512] = {};  // the question's row as last sent
  int question_length_ = 0;
  int text_length_ = 0;
  bool echoing_ = false;    // the console is echoing the keys of a line
  bool entered_ = false;    // ... up to the Enter just delivered

  unsigned char line_[4096] = {};
  LineKeys keys_;
  bool mid_line_ = false;
  bool enter_pending_ = false;
  bool ended_ = false;  // end of input was typed at the start of an answer
};

}  // namespace zymro
