// The terminal's character set, taken from the locale once at start, and how
// the characters of code page 437 go out to it and come back from it. The
// screen, the questions of line mode, the typed keys, the answer lines of a
// batch run and the messages on standard error all follow this one decision.
//
// What the locale's character set (nl_langinfo(CODESET)) makes of them:
//   UTF-8        the screen goes out as the UTF-8 of each character; typed
//                UTF-8 becomes the code page 437 character (the messages show
//                well-formed UTF-8 from U+00A0 on).
//   any other    (ISO-8859-1, ISO-8859-15, KOI8-R, CP437 itself ...): a code
//                page 437 character the set has goes out as its byte, one it
//                lacks as an ASCII stand-in:
//                  light and medium shade              :
//                  dark shade, the full and half blocks, the square   #
//                  the single and double vertical lines               |
//                  the single and double horizontal lines             -
//                  the other lines (corners, junctions, crosses)      +
//                  anything else                                      ?
//                A typed byte from 128 is the code page 437 character the
//                set has there, or nothing when code page 437 lacks it. The
//                table of the set is built with iconv at start.
//   several bytes a character (BIG5, GB18030, SHIFT_JIS, EUC-JP, EUC-KR ...):
//                the screen goes out as for a set of one byte a character,
//                with only the characters the set writes in one byte, so in
//                the ASCII stand-ins; what is typed is read by the set's own
//                rules, a whole character at a time (CharacterReader, with an
//                iconv descriptor opened at start), and becomes the code page
//                437 character, or nothing when code page 437 lacks it.
//   not told     the C and POSIX locales (plain ASCII), a locale that cannot
//                be set, or a set iconv does not know: the screen and the
//                keys are UTF-8, as nearly every terminal takes them today,
//                and messages take the reader as 8-bit (no byte 128 to 159
//                shown raw), the safe reading for outside text.
// A locale that cannot be set is judged by its name instead: the first of
// LC_ALL, LC_CTYPE and LANG that is set and not empty names UTF-8
// ("en_GB.UTF-8", "C.utf8") or is not told.
#pragma once

#include <cstdint>

namespace zymro {

class Charset {
 public:
  // Not told.
  constexpr Charset() = default;
  static constexpr Charset ForUtf8() {
    Charset set;
    set.kind_ = Kind::kUtf8;
    return set;
  }
  // A set of one byte a character, from the Unicode character of each byte
  // from 128 (0 for a byte that stands for none). Bytes below 128 are ASCII.
  static Charset ForBytes(const char32_t (&upper)[128]);
  // The set of the codeset named (as nl_langinfo(CODESET) names it), built
  // with iconv: UTF-8, not told for ASCII ("ANSI_X3.4-1968") and for a set
  // iconv cannot open, one of several bytes a character when some byte
  // begins a longer character, else one of one byte a character. Allocates;
  // the descriptor a set of several bytes a character reads with stays open
  // for the process, one for each set named.
  static Charset ForCodeset(const char* codeset);

  // The locale's set is UTF-8 (the reader of messages takes UTF-8).
  bool Utf8() const { return kind_ == Kind::kUtf8; }
  // The terminal is not UTF-8: what goes out is one byte a character of its
  // set, and what comes in is read in its set; else it is UTF-8.
  bool EightBit() const { return kind_ == Kind::kEightBit || kind_ == Kind::kMultibyte; }
  // ... and writes some characters in several bytes: what comes in is read
  // with a CharacterReader.
  bool Multibyte() const { return kind_ == Kind::kMultibyte; }
  // Writes the bytes that show the code page 437 character on this terminal
  // into out (at least 3 bytes) and returns their length: its UTF-8, or one
  // byte of the set (the character's own or its stand-in).
  int Glyph(unsigned char cp437, unsigned char* out) const;
  // For a set of one byte a character: the Unicode character a byte from 128
  // stands for, 0 for none.
  char32_t CharacterOf(unsigned char byte) const {
    return byte >= 128 ? upper_[byte - 128] : byte;
  }
  // Whether a byte from 128 is a control of this set, one it gives no
  // printable character and that begins none: a terminal may send 0x9B for
  // ESC [ and 0x8F for ESC O there. In UTF-8 none is: a byte from 128 to
  // 159 alone is invalid UTF-8 (the controls come as U+0080 to U+009F);
  // not told, those bytes are controls; in ISO 8859 they are the C1 ones; in
  // code page 437 and KOI8-R they are characters, and in BIG5, GB18030 or
  // SHIFT_JIS most of them begin one.
  bool IsEightBitControl(unsigned char byte) const;

 private:
  friend class CharacterReader;
  // The tables of the set an iconv descriptor reads from.
  void BuildFrom(void* descriptor);
  enum class Kind { kNotTold, kUtf8, kEightBit, kMultibyte };
  Kind kind_ = Kind::kNotTold;
  char32_t upper_[128] = {};
  unsigned char shown_[256] = {};  // the byte that shows each character
  std::uint32_t leads_[4] = {};    // bit byte - 128: the byte begins a longer character
  void* reader_ = nullptr;         // the iconv descriptor from the set, for kMultibyte
};

// Reads the characters of a set of several bytes a character from its bytes
// as they come, one at a time. A byte below 128 that comes first is ASCII and
// is not given to it.
class CharacterReader {
 public:
  enum class Read {
    kMore,       // the bytes so far begin a character
    kCharacter,  // ... and this one ends it
    kNone,       // they make no character: dropped, this byte with them
    // They make no character, and this byte cannot stand where it came in
    // any character (a control code, a space or punctuation below the
    // digits, DEL never does; for another byte the set is asked): they are
    // dropped, and this byte is taken afresh.
    kRetake,
  };
  // Takes the next byte of a character in the set. Allocates nothing.
  Read Feed(const Charset& set, unsigned char byte, char32_t& character);
  // Forgets the bytes of a character begun.
  void Clear() { length_ = 0; }

 private:
  static constexpr int kLongest = 4;  // GB18030's four-byte form
  bool CanEnd(void* descriptor);
  bool CanStand(void* descriptor);
  unsigned char bytes_[kLongest + 1] = {};  // and one more, tried after them
  int length_ = 0;
};

// Reads the terminal's set from the locale: setlocale(LC_CTYPE, ""), its
// codeset and the set's table, then back to the C locale, so that nothing
// else the program does changes with the locale. Called once, first thing at
// start: setlocale and iconv allocate, and nothing may once the run has begun.
void SetUpTerminalCharset();
// The set read at start; before that, judged by the locale's name alone
// (UTF-8 or not told), with nothing allocated.
const Charset& TerminalCharset();

// The judgement by name: the first of the values that is set (not nullptr)
// and not empty names UTF-8.
bool LocaleTakesUtf8(const char* lc_all, const char* lc_ctype, const char* lang);

}  // namespace zymro
