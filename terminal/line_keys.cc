#include "terminal/line_keys.h"

#include "base/cp437.h"

namespace zymro {

void LineKeys::Take(const unsigned char* bytes, int length, bool first_piece, bool more_follows) {
  bytes_ = bytes;
  length_ = length;
  next_ = 0;
  if (first_piece) {
    utf8_ = IsUtf8(bytes, length, more_follows);
    decoder_ = KeyDecoder();
  }
}

int LineKeys::Next() {
  while (next_ < length_) {
    const unsigned char byte = bytes_[next_++];
    if (byte == 127 || byte == 8) return 8;  // Backspace
    if (byte < 32) continue;
    if (!utf8_) return byte;
    const int key = decoder_.Feed(byte);
    if (key >= 32) return key;  // else within a character, or none for it
  }
  return kNoKeyYet;
}

}  // namespace zymro
