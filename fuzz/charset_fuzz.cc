// Builds a terminal character set of one byte a character from any table
// (or, by name, through iconv) and checks how every code page 437 character
// goes out to it against a plain model: printable ASCII as itself; any other
// character as the first byte from 128 that the set has for it; else its
// ASCII stand-in (the shades ":", the blocks and the square "#", the
// vertical lines "|", the horizontal ones "-", the other lines "+", anything
// else "?"). A set that is UTF-8 or not told writes the character's UTF-8.
//
// The judgement of well-formed UTF-8 that every set's reading leans on is
// checked too: no stray continuation byte, no overlong form, no surrogate,
// nothing past U+10FFFF, and, when asked, a character cut short at the very
// end still counted well-formed.
//
// The input: a first byte; when it is below 16 it picks a set by name (the
// rest of the input is not read); from 16 to 31 the rest is judged as UTF-8
// (bit 0: cut short allowed); else the rest gives the Unicode character of
// each byte from 128 in three bytes each, little-endian (missing ones 0).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/charset.h"
#include "base/cp437.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const char* const kCodesets[16] = {
    "ISO-8859-1", "ISO-8859-15", "KOI8-R",    "CP437",          "ISO-8859-5", "CP1252",
    "CP850",      "ISO-8859-2",  "UTF-8",     "ANSI_X3.4-1968", "NO-SUCH-SET", "KOI8-U",
    "CP866",      "ISO-8859-7",  "MACINTOSH", "EUC-JP",
};

std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

char StandIn(int cp437) {
  if (cp437 == 0xB0 || cp437 == 0xB1) return ':';
  if (cp437 == 0xB2 || (cp437 >= 0xDB && cp437 <= 0xDF) || cp437 == 0xFE) return '#';
  if (cp437 == 0xB3 || cp437 == 0xBA) return '|';
  if (cp437 == 0xC4 || cp437 == 0xCD) return '-';
  if (cp437 >= 0xB4 && cp437 <= 0xDA) return '+';
  return '?';
}

std::string Shown(const zymro::Charset& set, int cp437) {
  unsigned char out[8] = {};
  const int length = set.Glyph(static_cast<unsigned char>(cp437), out);
  Check(length >= 1 && length <= 3);
  return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(length));
}

// The model of a set of one byte a character, from what each byte from 128
// stands for.
void CheckEightBit(const zymro::Charset& set, const char32_t (&upper)[128]) {
  Check(set.EightBit() && !set.Utf8());
  for (int byte = 0; byte < 256; ++byte)
    Check(set.CharacterOf(static_cast<unsigned char>(byte)) ==
          (byte < 128 ? static_cast<char32_t>(byte) : upper[byte - 128]));
  for (int cp437 = 0; cp437 < 256; ++cp437) {
    std::string expected;
    if (cp437 >= 32 && cp437 < 127) {
      expected = std::string(1, static_cast<char>(cp437));
    } else {
      for (int byte = 0; byte < 128 && expected.empty(); ++byte)
        if (upper[byte] != 0 && upper[byte] == zymro::kCp437[cp437])
          expected = std::string(1, static_cast<char>(128 + byte));
      if (expected.empty()) expected = std::string(1, StandIn(cp437));
    }
    Check(Shown(set, cp437) == expected);
  }
}

// Well-formed UTF-8 by the byte ranges of each position of a character.
bool WellFormedUtf8(const std::uint8_t* bytes, std::size_t length, bool cut_short) {
  for (std::size_t i = 0; i < length;) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t size = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) size = 2;
    if (lead >= 0xE0 && lead <= 0xEF) size = 3;
    if (lead >= 0xF0 && lead <= 0xF4) size = 4;
    if (size == 0) return false;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    for (std::size_t k = 1; k < size; ++k) {
      if (i + k >= length) return cut_short;
      const std::uint8_t b = bytes[i + k];
      if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return false;
    }
    i += size;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return -1;
  if (data[0] < 16) {
    const zymro::Charset set = zymro::Charset::ForCodeset(kCodesets[data[0]]);
    if (!set.EightBit()) {
      for (int cp437 = 0; cp437 < 256; ++cp437) Check(Shown(set, cp437) == Utf8(zymro::kCp437[cp437]));
      return 0;
    }
    char32_t upper[128] = {};
    for (int byte = 128; byte < 256; ++byte) upper[byte - 128] = set.CharacterOf(static_cast<unsigned char>(byte));
    CheckEightBit(set, upper);
    // Latin-1 is Unicode's first 256 characters.
    if (data[0] == 0)
      for (int byte = 128; byte < 256; ++byte) Check(upper[byte - 128] == static_cast<char32_t>(byte));
    return 0;
  }
  if (data[0] < 32) {
    const bool cut_short = (data[0] & 1) != 0;
    Check(zymro::IsUtf8(data + 1, static_cast<int>(size - 1), cut_short) ==
          WellFormedUtf8(data + 1, size - 1, cut_short));
    return 0;
  }
  char32_t given[128] = {};
  for (std::size_t i = 0; i < 128 && 1 + 3 * i + 2 < size; ++i)
    given[i] = static_cast<char32_t>(data[1 + 3 * i]) |
               static_cast<char32_t>(data[2 + 3 * i]) << 8 |
               static_cast<char32_t>(data[3 + 3 * i]) << 16;
  const zymro::Charset set = zymro::Charset::ForBytes(given);
  // A byte from 128 that stands for a character below 128 stands for none.
  char32_t upper[128] = {};
  for (int i = 0; i < 128; ++i) upper[i] = given[i] >= 0x80 ? given[i] : 0;
  CheckEightBit(set, upper);
  return 0;
}
