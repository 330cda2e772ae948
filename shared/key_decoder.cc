#include "shared/key_decoder.h"

#include "shared/cp437.h"

namespace zymro {
namespace {

constexpr unsigned char kEsc = 27;

// The key of a typed character: a code page 437 byte other than a control
// code, or none.
int KeyOfCharacter(char32_t code_point) {
  int byte = Cp437FromUnicode(code_point);
  if (byte < 32) return kKeyWithoutCode;
  return byte;
}

}  // namespace

int KeyDecoder::FeedGround(unsigned char byte) {
  state_ = State::kGround;
  if (byte == kEsc) {
    state_ = State::kEscape;
    return kNoKeyYet;
  }
  if (byte == 127) return 8;  // the erase key is Backspace
  if (byte < 0x80) return byte;
  after_escape_ = false;
  if (byte >= 0xC2 && byte <= 0xDF) {
    utf8_needed_ = 1;
    utf8_value_ = byte & 0x1F;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8_needed_ = 2;
    utf8_value_ = byte & 0x0F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8_needed_ = 3;
    utf8_value_ = byte & 0x07;
  } else {
    return kKeyWithoutCode;  // not the start of a UTF-8 character
  }
  state_ = State::kUtf8;
  return kNoKeyYet;
}

int KeyDecoder::Feed(unsigned char byte) {
  switch (state_) {
    case State::kGround:
      return FeedGround(byte);
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kCsi;
        csi_started_ = false;
        return kNoKeyYet;
      }
      if (byte == 'O') {
        state_ = State::kSs3;
        return kNoKeyYet;
      }
      if (byte >= 0xC2 && byte <= 0xF4) {  // Alt with a non-ASCII character
        int result = FeedGround(byte);
        after_escape_ = true;
        return result;
      }
      state_ = State::kGround;
      return kKeyWithoutCode;  // Alt combination
    case State::kCsi:
      if (byte == '[' && !csi_started_) {
        state_ = State::kCsiBracket;
        return kNoKeyYet;
      }
      csi_started_ = true;
      if (byte >= 0x20 && byte <= 0x3F) return kNoKeyYet;  // parameters, intermediates
      if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::kGround;
        return kKeyWithoutCode;
      }
      // A sequence cut off by another byte: drop it and take the byte afresh.
      return FeedGround(byte);
    case State::kCsiBracket:
    case State::kSs3:
      state_ = State::kGround;
      return kKeyWithoutCode;
    case State::kUtf8:
      if ((byte & 0xC0) != 0x80) return FeedGround(byte);
      utf8_value_ = (utf8_value_ << 6) | (byte & 0x3F);
      if (--utf8_needed_ > 0) return kNoKeyYet;
      state_ = State::kGround;
      if (after_escape_) return kKeyWithoutCode;
      return KeyOfCharacter(utf8_value_);
  }
  return kKeyWithoutCode;
}

int KeyDecoder::Timeout() {
  State was = state_;
  state_ = State::kGround;
  if (was == State::kEscape) return kEsc;
  if (was == State::kGround) return kNoKeyYet;
  return kKeyWithoutCode;
}

}  // namespace zymro
