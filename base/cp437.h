// Code page 437, the character set of the files and the screen, and its
// translation to and from the terminal's UTF-8.
#pragma once

namespace zymro {

extern const char32_t kCp437[256];

// The byte whose glyph is code_point, or -1 when code page 437 has none.
int Cp437FromUnicode(char32_t code_point);

// The byte of the character a letter of code page 437 and a combining mark
// after it compose to (as Unicode's composition makes them), or -1 when
// code page 437 has none: 'e' and U+0301 give 130, e acute.
int Cp437Composed(unsigned char base, char32_t mark);

// A combining mark: one of the blocks of marks that go with the character
// before them.
bool IsCombiningMark(char32_t code_point);

// Writes the UTF-8 form of a character of the Basic Multilingual Plane into
// out (at least 3 bytes) and returns its length.
int EncodeUtf8(char32_t code_point, unsigned char* out);

// True when the bytes are well-formed UTF-8: no stray continuation bytes, no
// overlong forms, no surrogates, nothing beyond U+10FFFF. With cut_short, a
// character left incomplete at the very end still counts as well-formed (the
// bytes are the first part of a longer text).
bool IsUtf8(const unsigned char* bytes, int length, bool cut_short = false);

// The same judgement made a byte at a time, for a text that arrives in
// pieces.
class Utf8Check {
 public:
  void Feed(unsigned char byte);
  // The bytes so far are well-formed; with cut_short, a character left
  // incomplete at the end still counts.
  bool WellFormed(bool cut_short = false) const {
    return !failed_ && (cut_short || needed_ == 0);
  }
  // The last byte ended a character (or none came yet).
  bool AtBoundary() const { return !failed_ && needed_ == 0; }
  bool Failed() const { return failed_; }

 private:
  int needed_ = 0;  // continuation bytes still to come
  unsigned char low_ = 0x80;  // the range of the next one
  unsigned char high_ = 0xBF;
  bool failed_ = false;
};

}  // namespace zymro
