// Turns the bytes a UTF-8 terminal sends for key presses into keys.
//
// A key is a character code 0 to 255 (code page 437), or kKeyWithoutCode for
// keys that give none: arrows, function keys, Home, End, Insert, Delete, Page
// Up and Down, Alt combinations and characters code page 437 cannot show.
// Escape sequences (CSI "ESC [" ... final byte, SS3 "ESC O" + one byte, the
// Linux console's "ESC [ [" + one byte) are taken whole. A lone ESC is Esc
// only once the reader has waited briefly and no further byte came: the
// reader then calls Timeout().
#pragma once

namespace zymro {

constexpr int kKeyWithoutCode = -1;
constexpr int kNoKeyYet = -2;

class KeyDecoder {
 public:
  // Takes one byte; returns a key, or kNoKeyYet while a sequence is open.
  int Feed(unsigned char byte);
  // No byte came within the wait: an open ESC is the Esc key, anything else
  // open is dropped.
  int Timeout();
  // A sequence is open and the reader should wait briefly for its rest.
  bool Pending() const { return state_ != State::kGround; }

 private:
  enum class State { kGround, kEscape, kCsi, kCsiBracket, kSs3, kUtf8 };
  int FeedGround(unsigned char byte);

  State state_ = State::kGround;
  bool after_escape_ = false;  // the UTF-8 character follows an ESC (Alt)
  bool csi_started_ = false;   // at least one byte after "ESC ["
  int utf8_needed_ = 0;
  char32_t utf8_value_ = 0;
};

}  // namespace zymro
