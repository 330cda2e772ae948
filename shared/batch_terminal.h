// The console without a terminal, for batch runs (--batch, or no controlling
// terminal at all): nothing is drawn, and typed lines come from standard
// input, one line an answer, as the line editor would deliver them: bytes
// below 32 are dropped, and the editor keeps at most 126 characters.
#pragma once

#include "shared/console.h"

namespace zymro {

class BatchTerminal : public Terminal {
 public:
  explicit BatchTerminal(int input_fd = 0) : fd_(input_fd) {}

  void Present(Screen& screen) override;
  // The next byte of standard input as a key; LF is Enter. When the input
  // ends, a last unterminated line is entered, and after it the run ends
  // with a message on standard error and exit code 1.
  int ReadKey() override;
  bool TakeBreak() override { return false; }
  void DiscardTypeAhead() override {}

 private:
  int fd_;
  unsigned char buffer_[512] = {};
  int next_ = 0;
  int end_ = 0;
  bool line_open_ = false;  // bytes of a line have been delivered
};

}  // namespace zymro
