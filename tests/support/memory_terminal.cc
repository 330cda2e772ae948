/*
 * Plays back keys from an append-only array; a break takes two steps, ReadKey raising a flag and
 * returning kWoken, then TakeBreak clearing it.
 */
#include "tests/support/memory_terminal.h"

namespace zymro {

void MemoryTerminal::Present(const Screen& screen) { bells_ += screen.bells; }

int MemoryTerminal::ReadKey() {
  if (input_ended_) return kInputEnded;
  if (next_key_ >= key_count_) {
    break_pressed_ = true;
    return kWoken;
  }
  const int key = keys_[next_key_++];
  // Latched, so later reads end too, whatever is still queued.
  if (key == kInputEnded) input_ended_ = true;
  if (key != kBreakMark) return key;
  break_pressed_ = true;
  return kWoken;
}

bool MemoryTerminal::TakeBreak() {
  const bool pressed = break_pressed_;
  break_pressed_ = false;
  return pressed;
}

// Queued break marks and end of input go too; a break already pressed stays.
void MemoryTerminal::DiscardTypeAhead() { next_key_ = key_count_; }

void MemoryTerminal::Type(Text bytes) {
  for (int i = 1; i <= bytes.length(); ++i) TypeKey(bytes.at(i));
}

void MemoryTerminal::TypeKey(int key) {
  // Read slots are not reused: keys after the 4096th are dropped.
  if (key_count_ < static_cast<int>(sizeof keys_ / sizeof keys_[0])) keys_[key_count_++] = key;
}

}  // namespace zymro
