#include "terminal/line_keys.h"

#include "base/charset.h"
#include "base/cp437.h"

namespace zymro {
namespace {

constexpr Charset kUtf8 = Charset::ForUtf8();

}  // namespace

void LineKeys::Kept::Type(int key) {
  if (key == 8) {
    if (length > 0) --length;
  } else if (length < kLineEditorLimit) {
    keys[length++] = static_cast<unsigned char>(key);
  }
}

LineKeys::LineKeys(const Charset* charset, Reading reading)
    : charset_(charset), reading_(reading), utf8_decoder_(&kUtf8, true),
      set_decoder_(charset, true) {}

void LineKeys::Feed(KeyDecoder& decoder, unsigned char byte, Kept& kept) {
  // A letter and a mark that compose give Backspace and the composed one.
  for (int key = decoder.Feed(byte); key != kNoKeyYet; key = decoder.Queued())
    if (key >= 32 || key == 8) kept.Type(key);  // else within a character, or none for it
}

void LineKeys::Take(const unsigned char* bytes, int length, bool first_piece, bool more_follows) {
  const bool in_set = set_decoder_.Set().EightBit();
  const bool as_typed_utf8 = reading_ == Reading::kAsTyped && !in_set;
  if (first_piece) {
    as_utf8_.length = as_set_.length = as_bytes_.length = 0;
    check_ = Utf8Check();
    utf8_decoder_ = KeyDecoder(&kUtf8, true);
    set_decoder_ = KeyDecoder(charset_, true);
    ended_ = false;
  }
  for (int i = 0; i < length; ++i) {
    const unsigned char byte = bytes[i];
    check_.Feed(byte);
    const bool erase = byte == 127 || byte == 8;
    if (byte < 32 && !erase) continue;
    as_bytes_.Type(erase ? 8 : byte);
    // A UTF-8 terminal's line is read as the screen reads its keys, invalid
    // bytes dropped; a batch line is read as UTF-8 only when it all is.
    if (!check_.Failed() || as_typed_utf8) Feed(utf8_decoder_, byte, as_utf8_);
    if (in_set) Feed(set_decoder_, byte, as_set_);
  }
  if (more_follows) return;
  ended_ = true;
  const Read otherwise = in_set ? Read::kSet : Read::kBytes;
  if (reading_ == Reading::kUtf8First)
    read_ = check_.WellFormed() ? Read::kUtf8 : otherwise;
  else
    read_ = in_set ? Read::kSet : Read::kUtf8;
  next_ = 0;
}

int LineKeys::Next() {
  const Kept& kept = read_ == Read::kUtf8 ? as_utf8_ : read_ == Read::kSet ? as_set_ : as_bytes_;
  if (!ended_ || next_ >= kept.length) return kNoKeyYet;
  return kept.keys[next_++];
}

}  // namespace zymro
