#include "terminal/line_keys.h"

#include "base/charset.h"
#include "base/cp437.h"

namespace zymro {

void LineKeys::Kept::Type(int key) {
  if (key == 8) {
    if (length > 0) --length;
  } else if (length < kLineEditorLimit) {
    keys[length++] = static_cast<unsigned char>(key);
  }
}

void LineKeys::Take(const unsigned char* bytes, int length, bool first_piece, bool more_follows) {
  if (first_piece) {
    as_typed_.length = as_bytes_.length = 0;
    check_ = Utf8Check();
    decoder_ = KeyDecoder(charset_, true);
    ended_ = false;
  }
  for (int i = 0; i < length; ++i) {
    const unsigned char byte = bytes[i];
    check_.Feed(byte);
    if (byte == 127 || byte == 8) {  // Backspace
      as_bytes_.Type(8);
      as_typed_.Type(8);
      continue;
    }
    if (byte < 32) continue;
    as_bytes_.Type(byte);
    const int key = decoder_.Feed(byte);
    if (key >= 32) as_typed_.Type(key);  // else within a character, or none for it
  }
  if (more_follows) return;
  ended_ = true;
  // A set of one byte a character reads every line; UTF-8 only those that
  // are.
  typed_ = decoder_.Set().EightBit() || check_.WellFormed();
  next_ = 0;
}

int LineKeys::Next() {
  const Kept& kept = typed_ ? as_typed_ : as_bytes_;
  if (!ended_ || next_ >= kept.length) return kNoKeyYet;
  return kept.keys[next_++];
}

}  // namespace zymro
