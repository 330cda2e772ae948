#include "base/visible_text.h"

#include "base/charset.h"
#include "base/cp437.h"
#include "base/write_all.h"

namespace zymro {
namespace {

bool IsC1(unsigned char byte) { return byte >= 0x80 && byte <= 0x9F; }

// The controls that reorder the text shown after them: an arrow of letters
// or a digit moved by them would show a name other than the one it is.
bool ReordersText(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// The escape of a character that reorders the text: \u and four digits.
int EscapeCharacter(char32_t c, char* out) {
  static const char kHex[] = "0123456789abcdef";
  out[0] = '\\';
  out[1] = 'u';
  for (int k = 0; k < 4; ++k) out[2 + k] = kHex[(c >> (12 - 4 * k)) & 15];
  return 6;
}

// The escape of one byte; returns its length.
int Escape(unsigned char byte, char* out) {
  static const char kHex[] = "0123456789abcdef";
  out[0] = '\\';
  switch (byte) {
    case '\t': out[1] = 't'; return 2;
    case '\n': out[1] = 'n'; return 2;
    case '\r': out[1] = 'r'; return 2;
    case '\\': out[1] = '\\'; return 2;
    default: break;
  }
  if (byte < 0x80) {
    // Three octal digits even for small values, so a digit that follows in the text cannot be read
    // as part of the escape: 27 gives 0, 3, 3.
    out[1] = static_cast<char>('0' + (byte >> 6));
    out[2] = static_cast<char>('0' + ((byte >> 3) & 7));
    out[3] = static_cast<char>('0' + (byte & 7));
  } else {
    out[1] = 'x';
    out[2] = kHex[byte >> 4];
    out[3] = kHex[byte & 15];
  }
  return 4;
}

// The length of the well-formed UTF-8 character at the start of the bytes,
// or 0 when none starts there.
int CharacterLength(const unsigned char* bytes, int length) {
  Utf8Check check;
  for (int i = 0; i < length && i < 4; ++i) {
    check.Feed(bytes[i]);
    if (check.Failed()) return 0;
    if (check.AtBoundary()) return i + 1;
  }
  // The bytes ran out inside a character: one cut short counts as none.
  return 0;
}

// The character of a well-formed UTF-8 sequence of count bytes.
char32_t Decoded(const unsigned char* bytes, int count) {
  const unsigned char lead_bits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t c = bytes[0] & lead_bits[count];
  for (int k = 1; k < count; ++k) c = (c << 6) | (bytes[k] & 0x3F);
  return c;
}

// How many bytes from the start, all from 128 on, are shown or escaped
// together, and whether they are shown.
int Character(const unsigned char* bytes, int length, const Charset& reader, bool& shown) {
  if (reader.EightBit() && !reader.Multibyte()) {
    // One byte a character: the set's own, unless it stands for none or
    // for a control (U+0080 to U+009F, the C1 controls, among them).
    const char32_t c = reader.CharacterOf(bytes[0]);
    shown = c >= 0xA0 && !ReordersText(c);
    return 1;
  }
  const int count = CharacterLength(bytes, length);
  if (reader.Utf8()) {
    // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
    shown = count > 0 && !(count == 2 && bytes[0] == 0xC2 && IsC1(bytes[1]));
    return count > 0 ? count : 1;
  }
  shown = true;
  for (int k = 0; k < count; ++k)
    if (IsC1(bytes[k])) shown = false;
  if (count > 0 && !shown) return count;
  shown = !IsC1(bytes[0]);
  return 1;
}

}  // namespace

int VisibleForm(Text text, char* out, int capacity, const Charset& reader) {
  const unsigned char* bytes = text.data();
  const int length = text.length();
  int n = 0;
  for (int i = 0; i < length;) {
    const unsigned char byte = bytes[i];
    if (byte >= 32 && byte < 127 && byte != '\\') {
      if (n + 1 > capacity) break;
      out[n++] = static_cast<char>(byte);
      ++i;
      continue;
    }
    bool shown = false;
    const int count = byte >= 0x80 ? Character(bytes + i, length - i, reader, shown) : 1;
    char form[4 * kVisibleByteWidth];
    int form_length = 0;
    const bool reorders = shown && reader.Utf8() && ReordersText(Decoded(bytes + i, count));
    if (reorders) form_length = EscapeCharacter(Decoded(bytes + i, count), form);
    for (int k = 0; k < count && !reorders; ++k) {
      if (shown)
        form[form_length++] = static_cast<char>(bytes[i + k]);
      else
        form_length += Escape(bytes[i + k], form + form_length);
    }
    if (n + form_length > capacity) break;
    for (int k = 0; k < form_length; ++k) out[n++] = form[k];
    i += count;
  }
  return n;
}

MessageLine& MessageLine::Own(Text text) {
  for (int i = 1; i <= text.length() && length_ < kCapacity; ++i)
    bytes_[length_++] = static_cast<char>(text.at(i));
  return *this;
}

MessageLine& MessageLine::Outside(Text text) {
  length_ += VisibleForm(text, bytes_ + length_, kCapacity - length_, TerminalCharset());
  return *this;
}

int GroupedDigits(std::int64_t number, char* out) {
  // Digits from the right, a comma before every third but the first.
  char digits[kGroupedDigitsCapacity];
  int n = 0;
  const bool negative = number < 0;
  // Negated as unsigned, because the lowest int64_t has no positive counterpart.
  std::uint64_t rest = negative ? 0 - static_cast<std::uint64_t>(number)
                                : static_cast<std::uint64_t>(number);
  do {
    // Every fourth place is a comma: 1353 builds up as "353,1" and is reversed below. The loop
    // ends before a comma could lead the number, as with 312.
    if (n % 4 == 3) digits[n++] = ',';
    digits[n++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (negative) digits[n++] = '-';
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

MessageLine& MessageLine::Count(std::int64_t number) {
  char digits[kGroupedDigitsCapacity];
  const int n = GroupedDigits(number, digits);
  // Left out whole when it does not fit, since a cut number would read as another one.
  if (length_ + n > kCapacity) return *this;
  for (int i = 0; i < n; ++i) bytes_[length_++] = digits[i];
  return *this;
}

int MessageLine::WriteTo(int fd) {
  // The array has one byte beyond kCapacity for this. length_ stays as it was, so text() does not
  // include the line feed.
  bytes_[length_] = '\n';
  return WriteAll(fd, bytes_, length_ + 1);
}

}  // namespace zymro
