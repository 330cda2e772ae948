// A terminal in memory for the unit tests: the keys come from a script, and
// of what it is shown only the bells are counted.
#pragma once

#include "base/bounded_string.h"
#include "terminal/terminal.h"

namespace zymro {

class MemoryTerminal : public Terminal {
 public:
  void Present(const Screen& screen) override;
  // The next scripted key. A script that runs out presses the break key, so
  // that a test with too few keys ends the run (exit code 255) instead of
  // waiting for ever.
  int ReadKey() override;
  bool TakeBreak() override;
  void DiscardTypeAhead() override;

  // Queues keys: character codes or kKeyWithoutCode.
  void Type(Text bytes);
  void TypeKey(int key);
  // Queues a press of the break key: the read it comes to is woken by it.
  void TypeBreak() { TypeKey(kBreakMark); }
  // Queues the end of the input: no key comes after it.
  void TypeEndOfInput() { TypeKey(kInputEnded); }
  // The break key pressed just now, between two reads.
  void PressBreak() { break_pressed_ = true; }
  int bells() const { return bells_; }
  int keys_left() const { return key_count_ - next_key_; }

 private:
  static constexpr int kBreakMark = -100;  // in keys_ only, never returned

  int keys_[4096] = {};
  int key_count_ = 0;
  int next_key_ = 0;
  bool break_pressed_ = false;
  bool input_ended_ = false;
  int bells_ = 0;
};

}  // namespace zymro
