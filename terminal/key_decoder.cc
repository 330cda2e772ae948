#include "terminal/key_decoder.h"

#include "base/control_codes.h"
#include "base/cp437.h"

namespace zymro {
namespace {

// The key of a typed character: a code page 437 byte other than a control
// code, or none.
int KeyOfCharacter(char32_t code_point) {
  int byte = Cp437FromUnicode(code_point);
  if (byte < 32) return kKeyWithoutCode;
  return byte;
}

}  // namespace

void KeyDecoder::SetEraseByte(unsigned char byte) {
  // Bytes that already have a meaning of their own here keep it.
  if (byte == 0 || byte == kEsc || byte == '\r' || byte == '\n') byte = 0;
  erase_ = byte;
}

int KeyDecoder::Both(int first, int second) {
  if (first == kNoKeyYet) return second;
  if (second != kNoKeyYet) queued_ = second;
  return first;
}

int KeyDecoder::FeedGround(unsigned char byte) {
  state_ = State::kGround;
  if (byte == kEsc) {
    state_ = State::kEscape;
    meta_ = false;
    return kNoKeyYet;
  }
  if (byte == kDel || byte == kBackspace || (erase_ != 0 && byte == erase_)) return kBackspace;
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

int KeyDecoder::FeedEscape(unsigned char byte) {
  switch (byte) {
    case kEsc:
      if (!meta_) {
        meta_ = true;  // perhaps the Meta prefix of a sequence
        return kNoKeyYet;
      }
      return kEsc;  // the first of three: a lone Esc; the other two stay open
    case '[':
      state_ = State::kCsi;
      sequence_started_ = false;
      no_key_ = false;
      parameter_ = 0;
      plain_parameter_ = true;
      return kNoKeyYet;
    case 'O':
      state_ = State::kSs3;
      return kNoKeyYet;
    case 'P':  // DCS
    case ']':  // OSC
    case '_':  // APC
    case '^':  // PM
    case 'X':  // SOS
      state_ = State::kString;
      return kNoKeyYet;
    default:
      break;
  }
  if (meta_) {
    // ESC ESC and then no sequence: the first ESC was the Esc key, and the
    // second begins an Alt combination.
    meta_ = false;
    return Both(kEsc, FeedEscape(byte));
  }
  if (byte >= 0xC2 && byte <= 0xF4) {  // Alt with a non-ASCII character
    int result = FeedGround(byte);
    after_escape_ = true;
    return result;
  }
  state_ = State::kGround;
  return kKeyWithoutCode;  // Alt combination
}

int KeyDecoder::Feed(unsigned char byte) {
  switch (state_) {
    case State::kGround:
      return FeedGround(byte);
    case State::kEscape:
      return FeedEscape(byte);
    case State::kCsi:
      if (!sequence_started_) {
        if (byte == '[') {
          state_ = State::kCsiBracket;
          return kNoKeyYet;
        }
        if (byte == 'M') {
          state_ = State::kMouse;
          mouse_left_ = 3;
          return kNoKeyYet;
        }
      }
      if (byte >= 0x20 && byte <= 0x3F) {  // parameters, intermediates
        sequence_started_ = true;
        if (byte == '<') no_key_ = true;  // an SGR mouse report
        if (byte >= '0' && byte <= '9') {
          if (parameter_ < 10000) parameter_ = parameter_ * 10 + (byte - '0');
        } else {
          plain_parameter_ = false;
        }
        return kNoKeyYet;
      }
      if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::kGround;
        if (no_key_) return kNoKeyYet;
        // Focus reports and the paste markers are not keys.
        if ((byte == 'I' || byte == 'O') && !sequence_started_) return kNoKeyYet;
        if (byte == '~' && plain_parameter_ && (parameter_ == 200 || parameter_ == 201))
          return kNoKeyYet;
        return kKeyWithoutCode;
      }
      if (byte == kDel) return kNoKeyYet;  // ignored inside a sequence
      // A sequence cut off by another byte: drop it and take the byte afresh.
      return FeedGround(byte);
    case State::kCsiBracket:
      state_ = State::kGround;
      return kKeyWithoutCode;
    case State::kMouse:
      if (--mouse_left_ == 0) state_ = State::kGround;
      return kNoKeyYet;
    case State::kSs3:
      if (byte >= 0x20 && byte <= 0x3F) return kNoKeyYet;  // parameters
      if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::kGround;
        return kKeyWithoutCode;
      }
      return FeedGround(byte);
    case State::kString:
      if (byte == kBell || byte == kCan || byte == kSub) {
        state_ = State::kGround;
      } else if (byte == kEsc) {
        state_ = State::kStringEscape;
      }
      return kNoKeyYet;
    case State::kStringEscape:
      if (byte == '\\') {  // ST
        state_ = State::kGround;
        return kNoKeyYet;
      }
      // Another ESC sequence ends the string and begins anew.
      state_ = State::kEscape;
      meta_ = false;
      return FeedEscape(byte);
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
  switch (was) {
    case State::kGround:
      return kNoKeyYet;
    case State::kEscape:
      return meta_ ? Both(kEsc, kEsc) : kEsc;
    case State::kString:
    case State::kStringEscape:
    case State::kMouse:
      return kNoKeyYet;  // a report cut short: dropped
    default:
      return kKeyWithoutCode;
  }
}

}  // namespace zymro
