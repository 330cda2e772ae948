#include "terminal/key_decoder.h"

#include "base/charset.h"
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

bool IsFinal(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }

// The finals of the keys a terminal sends in CSI form in the modes this
// program leaves it in (normal cursor keys, numeric keypad): the arrows, the
// keypad's centre (E, and G on the Linux console), End, Home and Back-Tab.
bool IsCursorKeyFinal(unsigned char byte) { return (byte >= 'A' && byte <= 'H') || byte == 'Z'; }
// F1 to F4, in SS3 form and with modifiers in CSI form.
bool IsFunctionKeyFinal(unsigned char byte) { return byte >= 'P' && byte <= 'S'; }

// The numeric keypad in application mode, which an earlier program may have
// left on: ESC O and a final for each key that types a character (0 to 9,
// the operators, the comma and equals sign of some keypads) or Enter (M).
// The key, or kKeyWithoutCode for a final that is none of them.
int KeypadKey(unsigned char final_byte) {
  if (final_byte >= 'p' && final_byte <= 'y') return '0' + (final_byte - 'p');
  switch (final_byte) {
    case 'M': return kCR;  // Enter
    case 'X': return '=';
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    default: return kKeyWithoutCode;
  }
}

// The keys that keep their meaning in the extended forms a terminal sends
// with a keyboard mode left on (kitty's CSI code ; modifiers u, xterm's
// modifyOtherKeys CSI 27 ; modifiers ; code ~): Enter, Esc, Tab and the
// erase key unmodified, Enter, Esc and the erase key with Shift (which a
// terminal in its plain mode sends as it sends them without), and Ctrl with
// a letter (Ctrl-C among them, the break key). Any other key, or another
// modifier, is none (kKeyWithoutCode). The modifiers are 1 plus a bit each
// (Shift 1, Ctrl 4); 0 stands for none given. Caps Lock and Num Lock (64,
// 128) are states, not modifiers of the key: they change nothing.
int ExtendedKey(int code, int modifiers) {
  constexpr int kShift = 1;
  constexpr int kCtrl = 4;
  constexpr int kLocks = 64 | 128;
  const int held = modifiers <= 1 ? 0 : (modifiers - 1) & ~kLocks;
  if (held == 0 || held == kShift) {
    switch (code) {
      case 13:
      case 27:
        return code;
      case 9:
        return held == 0 ? code : kKeyWithoutCode;  // Shift-Tab is Back-Tab
      case 127:
        return 8;
      default:
        return kKeyWithoutCode;
    }
  }
  if (held == kCtrl && code >= 'a' && code <= 'z') return code - 'a' + 1;
  if (held == kCtrl && code >= 'A' && code <= 'Z') return code - 'A' + 1;
  return kKeyWithoutCode;
}

}  // namespace

// Whether a sequence begun after a pause is one a terminal sends, so a key
// (or a report the decoder knows), and not Esc and keys a person typed.
bool KeyDecoder::CsiIsSent(unsigned char final_byte) const {
  if (!key_parameters_) return false;
  if (no_key_) return final_byte == 'M' || final_byte == 'm';  // SGR mouse
  if (!sequence_started_)
    return IsCursorKeyFinal(final_byte) || final_byte == 'I' || final_byte == 'O';  // focus
  return IsCursorKeyFinal(final_byte) || IsFunctionKeyFinal(final_byte) || final_byte == '~' ||
         final_byte == '^' || final_byte == '@' ||  // modified keys on rxvt (and '$')
         final_byte == '$' || final_byte == 'u';    // keys in kitty's form
}

const Charset& KeyDecoder::Set() const {
  return charset_ != nullptr ? *charset_ : TerminalCharset();
}

void KeyDecoder::SetEraseByte(unsigned char byte) {
  // Bytes that already have a meaning of their own here keep it.
  if (byte == 0 || byte == kEsc || byte == '\r' || byte == '\n') byte = 0;
  erase_ = byte;
}

void KeyDecoder::Push(int key) {
  if (key == kNoKeyYet || queue_length_ == kQueueMax) return;
  queue_[(queue_first_ + queue_length_) % kQueueMax] = key;
  ++queue_length_;
  last_typed_ = key >= 32 ? key : -1;
}

void KeyDecoder::Type(char32_t character) {
  if (after_escape_) {  // Alt and the character
    Push(kKeyWithoutCode);
    return;
  }
  const int base = last_typed_;
  if (base >= 0) {
    const int composed = Cp437Composed(static_cast<unsigned char>(base), character);
    if (composed >= 0) {
      Push(kBackspace);
      Push(composed);
      return;
    }
  }
  Push(KeyOfCharacter(character));
  // A mark that goes with nothing here leaves the character before it to
  // the marks after it, as composing the whole sequence does.
  if (IsCombiningMark(character)) last_typed_ = base;
}

void KeyDecoder::FeedCharacter(unsigned char byte) {
  char32_t character = 0;
  state_ = State::kGround;
  switch (reader_.Feed(Set(), byte, character)) {
    case CharacterReader::Read::kMore:
      state_ = State::kCharacter;
      return;
    case CharacterReader::Read::kCharacter:
      Type(character);
      return;
    case CharacterReader::Read::kNone:
      Push(kKeyWithoutCode);
      return;
    case CharacterReader::Read::kRetake:
      TakeAfresh(byte);
      return;
  }
}

int KeyDecoder::Queued() {
  if (queue_length_ == 0) return kNoKeyYet;
  int key = queue_[queue_first_];
  queue_first_ = (queue_first_ + 1) % kQueueMax;
  --queue_length_;
  return key;
}

void KeyDecoder::StartEscape() {
  state_ = State::kEscape;
  meta_ = false;
  after_pause_ = false;
}

void KeyDecoder::StartCsi() {
  state_ = State::kCsi;
  sequence_started_ = false;
  no_key_ = false;
  key_parameters_ = true;
  plain_parameter_ = true;
  parameter_count_ = 1;
  sub_parameter_ = 0;
  colons_ = false;
  event_given_ = false;
  event_ = 0;
  for (int& parameter : parameters_) parameter = 0;
}

void KeyDecoder::StartSs3() {
  state_ = State::kSs3;
  sequence_started_ = false;
}

// The 8-bit forms of ESC [, ESC O and the string openers (DCS, SOS, OSC,
// PM, APC), where the set gives the byte (or in UTF-8 the character) no
// other meaning.
bool KeyDecoder::StartEightBitControl(char32_t control) {
  if (text_) return false;
  const bool string = control == 0x90 || control == 0x98 || control == 0x9D || control == 0x9E ||
                      control == 0x9F;
  if (control != 0x9B && control != 0x8F && !string) return false;
  meta_ = false;
  after_pause_ = false;
  if (control == 0x9B) {
    StartCsi();
  } else if (control == 0x8F) {
    StartSs3();
  } else {
    state_ = State::kString;
    string_started_ = true;  // no Alt key: a string a terminal sends
    string_last_ = 0;
  }
  return true;
}

// The 8-bit ST, 0x9C: in UTF-8 the character U+009C, in a set that has the
// C1 controls the byte.
bool KeyDecoder::EndsString(unsigned char byte) const {
  if (byte != 0x9C) return false;
  if (!Set().EightBit() && string_last_ == 0xC2) return true;
  return Set().IsEightBitControl(byte);
}

bool KeyDecoder::Hold(unsigned char byte) {
  if (!after_pause_) return true;
  if (held_length_ == kHeldMax) return false;
  held_[held_length_++] = byte;
  return true;
}

void KeyDecoder::GiveBackHeld() {
  state_ = State::kGround;
  const int length = held_length_;
  held_length_ = 0;
  after_pause_ = false;
  // Every held byte is ESC or printable ASCII: each is one key as typed.
  for (int i = 0; i < length; ++i) {
    if (held_[i] == kEsc)
      Push(kEsc);
    else
      FeedGround(held_[i]);
  }
}

void KeyDecoder::GiveBack(unsigned char breaking_byte) {
  GiveBackHeld();
  TakeAfresh(breaking_byte);
}

void KeyDecoder::TakeAfresh(unsigned char byte) {
  took_afresh_ = true;
  FeedGround(byte);
}

void KeyDecoder::FeedGround(unsigned char byte) {
  state_ = State::kGround;
  if (byte == kEsc) {
    StartEscape();
    return;
  }
  if (byte == kDel || byte == kBackspace || (erase_ != 0 && byte == erase_)) {
    Push(kBackspace);
    return;
  }
  if (byte < 0x80) {
    Push(byte);
    return;
  }
  after_escape_ = false;
  if (Set().IsEightBitControl(byte) && StartEightBitControl(byte)) return;
  if (Set().Multibyte()) {
    reader_.Clear();
    FeedCharacter(byte);
    return;
  }
  if (Set().EightBit()) {
    Type(Set().CharacterOf(byte));
    return;
  }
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
    Push(kKeyWithoutCode);  // not the start of a UTF-8 character
    return;
  }
  state_ = State::kUtf8;
}

void KeyDecoder::FeedEscape(unsigned char byte, bool paused) {
  if (paused) {
    // A pause after the ESC: only the start of a key sequence goes on, to be
    // given back as typed should it turn out to be none.
    if (byte != '[' && byte != 'O' && (byte != kEsc || meta_)) {
      // Esc (two, after a Meta prefix), then the byte as typed.
      Push(kEsc);
      if (meta_) Push(kEsc);
      FeedGround(byte);
      return;
    }
    after_pause_ = true;
    held_length_ = 0;
    held_[held_length_++] = kEsc;
    if (meta_) held_[held_length_++] = kEsc;
  }
  switch (byte) {
    case kEsc:
      if (!meta_) {
        meta_ = true;  // perhaps the Meta prefix of a sequence
        Hold(byte);
        return;
      }
      Push(kEsc);  // the first of three: a lone Esc; the other two stay open
      return;
    case '[':
      Hold(byte);
      StartCsi();
      return;
    case 'O':
      Hold(byte);
      StartSs3();
      return;
    case 'P':  // DCS
    case ']':  // OSC
    case '_':  // APC
    case '^':  // PM
    case 'X':  // SOS
      state_ = State::kString;
      string_started_ = false;
      string_last_ = 0;
      return;
    default:
      break;
  }
  if (meta_) {
    // ESC ESC and then no sequence: the first ESC was the Esc key, and the
    // second begins an Alt combination.
    Push(kEsc);
    StartEscape();
    FeedEscape(byte, false);
    return;
  }
  // Alt with a non-ASCII character: the whole character is the one key.
  if ((byte >= 0xC2 && byte <= 0xF4 && !Set().EightBit()) || (byte >= 0x80 && Set().Multibyte())) {
    FeedGround(byte);
    after_escape_ = true;
    return;
  }
  state_ = State::kGround;
  Push(kKeyWithoutCode);  // Alt combination
}

void KeyDecoder::FeedCsi(unsigned char byte) {
  if (!sequence_started_) {
    if (byte == '[') {
      if (!Hold(byte)) return GiveBack(byte);
      state_ = State::kCsiBracket;
      return;
    }
    if (byte == 'M') {
      state_ = State::kMouse;
      mouse_left_ = 3;
      return;
    }
  }
  // rxvt ends its shifted keys with "$" (ESC [ 3 $ is Shift-Delete): after
  // digits alone it is the final byte, not an intermediate.
  if (IsFinal(byte) || (byte == '$' && sequence_started_ && plain_parameter_ && !no_key_))
    return EndCsi(byte);
  if (byte >= 0x20 && byte <= 0x3F) {  // parameters, intermediates
    if (!Hold(byte)) return GiveBack(byte);
    // Keys take digits, semicolons and (kitty's) colons; an SGR mouse report
    // begins with "<".
    if (!((byte >= '0' && byte <= ':') || byte == ';' || (byte == '<' && !sequence_started_)))
      key_parameters_ = false;
    sequence_started_ = true;
    if (byte == '<') no_key_ = true;  // an SGR mouse report
    if (byte >= '0' && byte <= '9') {
      // Of a parameter's colon-separated parts the first is the value; of the
      // modifiers', kitty's second is the event (1 press, 2 repeat, 3 release).
      int* part = sub_parameter_ == 0 ? &parameters_[parameter_count_ - 1]
                  : sub_parameter_ == 1 && parameter_count_ == 2 ? &event_
                                                                 : nullptr;
      if (part != nullptr && *part < 10000) *part = *part * 10 + (byte - '0');
    } else {
      plain_parameter_ = false;
      if (byte == ':') {
        colons_ = true;
        if (++sub_parameter_ == 1 && parameter_count_ == 2) event_given_ = true;
      } else if (byte == ';' && parameter_count_ < kParametersMax) {
        ++parameter_count_;
        sub_parameter_ = 0;
      } else if (byte == ';') {
        key_parameters_ = false;  // more than any key sends
      }
    }
    return;
  }
  if (after_pause_) return GiveBack(byte);
  if (byte == kDel) return;  // ignored inside a sequence
  // A sequence cut off by another byte: drop it and take the byte afresh.
  TakeAfresh(byte);
}

void KeyDecoder::EndCsi(unsigned char final_byte) {
  if (after_pause_ && !CsiIsSent(final_byte)) return GiveBack(final_byte);
  state_ = State::kGround;
  if (no_key_) return;
  // Focus reports and the paste markers are not keys.
  if ((final_byte == 'I' || final_byte == 'O') && !sequence_started_) return;
  const int first = parameters_[0];
  if (final_byte == '~' && plain_parameter_ && (first == 200 || first == 201)) return;
  int key = kKeyWithoutCode;
  // A key's release (kitty's event 3) is no key pressed; a third parameter
  // (the text of the key) changes nothing.
  const bool pressed = !event_given_ || event_ == 1 || event_ == 2;
  if (key_parameters_ && final_byte == 'u' && sequence_started_ && pressed)
    key = ExtendedKey(first, parameter_count_ >= 2 ? parameters_[1] : 0);
  if (key_parameters_ && !colons_ && final_byte == '~' && first == 27 && parameter_count_ == 3)
    key = ExtendedKey(parameters_[2], parameters_[1]);
  Push(key);
}

void KeyDecoder::FeedSs3(unsigned char byte, bool paused) {
  if ((byte >= '0' && byte <= '9') || byte == ';') {  // parameters
    if (!Hold(byte)) return GiveBack(byte);
    sequence_started_ = true;
    return;
  }
  if (IsFinal(byte)) {
    // After a pause the keypad's keys are taken only when their final came
    // with the "O", as a link that held back the ESC sends the rest: Esc and
    // then "O", "k" typed apart stays typed.
    const bool keypad = !sequence_started_ && !paused && KeypadKey(byte) != kKeyWithoutCode;
    const bool sent =
        (byte >= 'A' && byte <= 'F') || byte == 'H' || IsFunctionKeyFinal(byte) || keypad;
    if (after_pause_ && !sent) return GiveBack(byte);
    state_ = State::kGround;
    // A keypad key with modifiers types nothing.
    Push(sequence_started_ ? kKeyWithoutCode : KeypadKey(byte));
    return;
  }
  if (after_pause_) return GiveBack(byte);
  TakeAfresh(byte);
}

int KeyDecoder::Feed(unsigned char byte) {
  const bool paused = paused_;
  paused_ = false;
  took_afresh_ = false;
  switch (state_) {
    case State::kGround:
      FeedGround(byte);
      break;
    case State::kEscape:
      FeedEscape(byte, paused);
      break;
    case State::kCsi:
      // A pause within a sequence begun in one piece with its ESC: a byte
      // that no key sends there ends it (Alt with "[", say), and is typed.
      if (paused && !after_pause_ && !CsiGoesOn(byte)) {
        TakeAfresh(byte);
        break;
      }
      FeedCsi(byte);
      break;
    case State::kCsiBracket:
      // The Linux console's F1 to F5.
      if (after_pause_ && !(byte >= 'A' && byte <= 'E')) {
        GiveBack(byte);
        break;
      }
      state_ = State::kGround;
      Push(kKeyWithoutCode);
      break;
    case State::kMouse:
      // The report's bytes are 32 and up: a control code ends it (SCO F1
      // sends ESC [ M alone), and is the key it is.
      if (byte < 0x20) {
        TakeAfresh(byte);
        break;
      }
      if (--mouse_left_ == 0) state_ = State::kGround;
      break;
    case State::kSs3:
      if (paused && !after_pause_ && !Ss3GoesOn(byte)) {
        TakeAfresh(byte);
        break;
      }
      FeedSs3(byte, paused);
      break;
    case State::kString:
      if (paused && !string_started_) {
        // The opener came alone, as Alt with P, X, ], _ or ^ does: that key
        // was ignored, and this byte is typed after it.
        TakeAfresh(byte);
        break;
      }
      string_started_ = true;
      if (byte == kBell || byte == kCan || byte == kSub || EndsString(byte)) {
        state_ = State::kGround;
      } else if (byte == kEsc) {
        state_ = State::kStringEscape;
      } else if (byte == '\r' || byte == '\n') {
        // No terminal puts a line end in a string it sends: one that never
        // ended gives way to the key.
        TakeAfresh(byte);
      }
      string_last_ = byte;
      break;
    case State::kStringEscape:
      if (byte == '\\') {  // ST
        state_ = State::kGround;
        break;
      }
      if (byte == '\r' || byte == '\n') {
        TakeAfresh(byte);
        break;
      }
      // Another ESC sequence ends the string and begins anew.
      StartEscape();
      FeedEscape(byte, false);
      break;
    case State::kUtf8:
      if ((byte & 0xC0) != 0x80) {
        TakeAfresh(byte);
        break;
      }
      utf8_value_ = (utf8_value_ << 6) | (byte & 0x3F);
      if (--utf8_needed_ > 0) break;
      state_ = State::kGround;
      if (StartEightBitControl(utf8_value_)) break;  // U+009B, U+008F
      Type(utf8_value_);
      break;
    case State::kCharacter:
      FeedCharacter(byte);
      break;
  }
  return Queued();
}

void KeyDecoder::Paused() {
  if (state_ == State::kEscape || state_ == State::kCsi || state_ == State::kSs3 ||
      (state_ == State::kString && !string_started_))
    paused_ = true;
}

// Whether the byte can be the next of a key's CSI (or of a report the
// decoder knows) at this point.
bool KeyDecoder::CsiGoesOn(unsigned char byte) const {
  if ((byte >= '0' && byte <= ';') && key_parameters_) return true;
  if (!sequence_started_ && (byte == '[' || byte == 'M' || byte == '<')) return true;
  if (IsFinal(byte) || byte == '$') return CsiIsSent(byte);
  return false;
}

// ... of a key's SS3: parameters, the cursor and function keys, the keypad.
bool KeyDecoder::Ss3GoesOn(unsigned char byte) const {
  if ((byte >= '0' && byte <= '9') || byte == ';') return true;
  if ((byte >= 'A' && byte <= 'F') || byte == 'H' || IsFunctionKeyFinal(byte)) return true;
  return !sequence_started_ && KeypadKey(byte) != kKeyWithoutCode;
}

int KeyDecoder::Timeout() {
  paused_ = false;
  State was = state_;
  state_ = State::kGround;
  switch (was) {
    case State::kGround:
    case State::kString:
    case State::kStringEscape:
    case State::kMouse:
      break;  // nothing open, or a report cut short: dropped
    case State::kEscape:
      Push(kEsc);
      if (meta_) Push(kEsc);
      break;
    case State::kCsi:
    case State::kCsiBracket:
    case State::kSs3:
      if (after_pause_) {
        GiveBackHeld();
        break;
      }
      Push(kKeyWithoutCode);
      break;
    case State::kUtf8:
    case State::kCharacter:
      reader_.Clear();
      Push(kKeyWithoutCode);
      break;
  }
  return Queued();
}

}  // namespace zymro
