// The console without a terminal, for batch runs (--batch, or no controlling
// terminal at all): nothing is drawn, and typed lines come from standard
// input, one line an answer, as the keyboard would deliver them.
#pragma once

#include "terminal/line_keys.h"
#include "terminal/terminal.h"

namespace zymro {

class BatchTerminal : public Terminal {
 public:
  // The lines are read as scripts write them (LineKeys::Reading::kUtf8First),
  // in the set given or without one the terminal's.
  explicit BatchTerminal(int input_fd = 0, const Charset* charset = nullptr)
      : fd_(input_fd), keys_(charset, LineKeys::Reading::kUtf8First) {}

  void Present(const Screen& screen) override;
  // The next key of the current line of standard input; the line's end is
  // Enter. When the input ends, a last unterminated line is entered, and
  // after it comes kInputEnded; a failed read gives kInputEnded at once.
  int ReadKey() override;
  bool TakeBreak() override { return false; }
  void DiscardTypeAhead() override {}
  InputEnd EndOfInput() const override;

 private:
  int NextByte();  // -1 at the end of the input or when a read fails
  void ReadLine();

  int fd_;
  bool ended_ = false;  // no key comes again
  int error_ = 0;       // the errno of the read that failed, 0 for the end
  unsigned char buffer_[512] = {};
  int next_ = 0;
  int end_ = 0;
  // The line being read, a piece at a time.
  unsigned char line_[4096] = {};
  LineKeys keys_;
  bool mid_line_ = false;       // the line goes on beyond line_
  bool enter_pending_ = false;  // the line's end comes after its keys
};

}  // namespace zymro
