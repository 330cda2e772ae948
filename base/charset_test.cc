#include "base/charset.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/cp437.h"

namespace zymro {
namespace {

std::string Glyph(const Charset& set, unsigned char cp437) {
  unsigned char out[3];
  const int length = set.Glyph(cp437, out);
  return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(length));
}

// What a code page 437 character looks like on terminals of several sets:
// its own byte where the set has it, else the stand-in.
TEST(Charset, CharactersGoOutAsTheSetsBytesOrStandIns) {
  const Charset latin1 = Charset::ForCodeset("ISO-8859-1");
  const Charset latin9 = Charset::ForCodeset("ISO-8859-15");
  const Charset koi8 = Charset::ForCodeset("KOI8-R");
  ASSERT_TRUE(latin1.EightBit() && latin9.EightBit() && koi8.EightBit());
  const struct {
    unsigned char cp437;
    const char* latin1;
    const char* latin9;
    const char* koi8;
  } cases[] = {
      {'A', "A", "A", "A"},
      {'~', "~", "~", "~"},
      {0x89, "\xeb", "\xeb", "?"},      // e with diaeresis
      {0x81, "\xfc", "\xfc", "?"},      // u with diaeresis
      {0xE1, "\xdf", "\xdf", "?"},      // sharp s
      {0xAB, "\xbd", "?", "?"},         // one half: not in ISO-8859-15
      {0xFF, "\xa0", "\xa0", "\x9a"},   // no-break space
      {0x14, "\xb6", "\xb6", "?"},      // the pilcrow of control code 20
      {0xB0, ":", ":", "\x90"},         // light shade
      {0xB1, ":", ":", "\x91"},         // medium shade
      {0xB2, "#", "#", "\x92"},         // dark shade
      {0xDB, "#", "#", "\x8d"},         // full block
      {0xDF, "#", "#", "\x8b"},         // upper half block
      {0xFE, "#", "#", "\x94"},         // square
      {0xB3, "|", "|", "\x81"},         // vertical line
      {0xBA, "|", "|", "\xa1"},         // double vertical line
      {0xC4, "-", "-", "\x80"},         // horizontal line
      {0xCD, "-", "-", "\xa0"},         // double horizontal line
      {0xDA, "+", "+", "\x82"},         // corner
      {0xC9, "+", "+", "\xa5"},         // double corner
      {0xC5, "+", "+", "\x8a"},         // cross
      {0xB5, "+", "+", "\xb2"},         // a junction of single and double lines
      {0x9E, "?", "?", "?"},            // peseta
      {0x01, "?", "?", "?"},            // the smiley of control code 1
      {0x7F, "?", "?", "?"},            // the house of DEL
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Glyph(latin1, c.cp437), c.latin1) << int{c.cp437};
    EXPECT_EQ(Glyph(latin9, c.cp437), c.latin9) << int{c.cp437};
    EXPECT_EQ(Glyph(koi8, c.cp437), c.koi8) << int{c.cp437};
  }
  // The bytes 128 to 159 of ISO 8859 are C1 controls: none ever goes out.
  for (int cp437 = 0; cp437 < 256; ++cp437) {
    const std::string shown = Glyph(latin1, static_cast<unsigned char>(cp437));
    ASSERT_EQ(shown.size(), 1u);
    const unsigned char byte = static_cast<unsigned char>(shown[0]);
    EXPECT_TRUE(byte >= 0xA0 || (byte >= 32 && byte < 127)) << cp437;
  }
}

TEST(Charset, TypedBytesAreTheSetsCharacters) {
  const Charset latin1 = Charset::ForCodeset("ISO-8859-1");
  const Charset latin9 = Charset::ForCodeset("ISO-8859-15");
  const Charset koi8 = Charset::ForCodeset("KOI8-R");
  EXPECT_EQ(latin1.CharacterOf(0xEB), U'\u00EB');
  EXPECT_EQ(latin1.CharacterOf(0x9B), U'\u009B');  // a C1 control, which no key gives
  EXPECT_EQ(latin9.CharacterOf(0xA4), U'\u20AC');
  EXPECT_EQ(latin9.CharacterOf(0xBD), U'\u0153');
  EXPECT_EQ(koi8.CharacterOf(0xC1), U'\u0430');
  EXPECT_EQ(koi8.CharacterOf(0x92), U'\u2593');
  EXPECT_EQ(latin1.CharacterOf('a'), U'a');
}

// Code page 437 itself as the terminal's set: every byte from 128 goes out
// and comes back as itself.
TEST(Charset, CodePage437IsItsOwnSet) {
  const Charset cp437 = Charset::ForCodeset("IBM437");
  ASSERT_TRUE(cp437.EightBit());
  for (int byte = 128; byte < 256; ++byte) {
    EXPECT_EQ(Glyph(cp437, static_cast<unsigned char>(byte)),
              std::string(1, static_cast<char>(byte)));
    EXPECT_EQ(cp437.CharacterOf(static_cast<unsigned char>(byte)), kCp437[byte]);
  }
}

// A set of several bytes a character draws the screen as before, in ASCII
// stand-ins, and reads what is typed a whole character at a time.
TEST(Charset, SetsOfSeveralBytesACharacter) {
  for (const char* codeset : {"BIG5", "GB18030", "SHIFT_JIS", "EUC-JP", "EUC-KR"}) {
    const Charset set = Charset::ForCodeset(codeset);
    ASSERT_TRUE(set.Multibyte() && set.EightBit()) << codeset;
    EXPECT_FALSE(set.Utf8()) << codeset;
    EXPECT_EQ(Glyph(set, 'A'), "A") << codeset;
    EXPECT_EQ(Glyph(set, 0xC4), "-") << codeset;  // horizontal line
    EXPECT_EQ(Glyph(set, 0xB2), "#") << codeset;  // dark shade
    EXPECT_EQ(Glyph(set, 0x82), "?") << codeset;  // e acute
  }
  EXPECT_FALSE(Charset::ForCodeset("ISO-8859-1").Multibyte());
  EXPECT_FALSE(Charset::ForCodeset("KOI8-R").Multibyte());

  const Charset gb18030 = Charset::ForCodeset("GB18030");
  CharacterReader reader;
  char32_t c = 0;
  using Read = CharacterReader::Read;
  const struct {
    std::string bytes;
    Read last;
    char32_t character;
  } cases[] = {
      {"\xa8\xa6", Read::kCharacter, U'\u00E9'},
      {"\x81\x30\x8a\x39", Read::kCharacter, U'\u00F1'},  // the four-byte form
      {"\x81\x30", Read::kMore, 0},
      {"\x81\r", Read::kRetake, 0},  // cut short by Enter, which is taken afresh
      {"\x81 ", Read::kRetake, 0},
      {"\x81\x7f", Read::kRetake, 0},
      // A byte that cannot stand there ends the character, and is taken afresh.
      {"\x81\x30\x41", Read::kRetake, 0},
      {"\x81\x30\x68", Read::kRetake, 0},
      {"\x81\x30\x81\x41", Read::kRetake, 0},
      {"\x81\x30\x81\x81", Read::kRetake, 0},
      {"\x81\x30\x0d", Read::kRetake, 0},
      {"\xff", Read::kNone, 0},
  };
  for (const auto& k : cases) {
    reader.Clear();
    Read read = Read::kMore;
    c = 0;
    for (unsigned char byte : k.bytes) read = reader.Feed(gb18030, byte, c);
    EXPECT_EQ(read, k.last) << k.bytes;
    if (k.last == Read::kCharacter) {
      EXPECT_EQ(c, k.character) << k.bytes;
    }
  }
  // In other sets: a byte no character has there is taken afresh, one that
  // a character may have there (a trail byte) goes with the broken one.
  const struct {
    const char* codeset;
    std::string bytes;
    Read last;
  } others[] = {
      {"EUC-JP", "\x8f\x50", Read::kRetake},  {"EUC-JP", "\xa4\x68", Read::kRetake},
      {"EUC-KR", "\xb0\x41", Read::kRetake},  {"BIG5", "\xa2\x1b", Read::kRetake},
      {"BIG5", "\xa4\x30", Read::kRetake},    {"SHIFT_JIS", "\x83\x20", Read::kRetake},
  };
  for (const auto& k : others) {
    const Charset set = Charset::ForCodeset(k.codeset);
    reader.Clear();
    Read read = Read::kMore;
    for (unsigned char byte : k.bytes) read = reader.Feed(set, byte, c);
    EXPECT_EQ(read, k.last) << k.codeset << " " << ::testing::PrintToString(k.bytes);
  }
}

// Where a byte from 128 can only be a control: not where it is a character,
// nor where it begins one.
TEST(Charset, EightBitControlsWhereTheSetHasNoCharacterThere) {
  const struct {
    const char* codeset;
    unsigned char byte;
    bool control;
  } cases[] = {
      {"UTF-8", 0x9B, false},      {"ANSI_X3.4-1968", 0x9B, true}, {"ISO-8859-1", 0x9B, true},
      {"ISO-8859-1", 0x8F, true},  {"ISO-8859-1", 0xA0, false},    {"KOI8-R", 0x9B, false},
      {"IBM437", 0x9B, false},     {"GB18030", 0x9B, false},       {"SHIFT_JIS", 0x8F, false},
      {"EUC-JP", 0x8F, false},     {"EUC-JP", 0x9B, true},         {"EUC-KR", 0x9B, true},
      {"GB18030", 0x81, false},    {"BIG5", 0xA4, false},          {"ISO-8859-8", 0xA1, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Charset::ForCodeset(c.codeset).IsEightBitControl(c.byte), c.control)
        << c.codeset << " " << int{c.byte};
  EXPECT_FALSE(Charset::ForUtf8().IsEightBitControl('A'));
}

TEST(Charset, Utf8AndTheSetsNotTold) {
  const struct {
    const char* codeset;
    bool utf8;
  } cases[] = {
      {"UTF-8", true},
      {"utf8", true},
      {"ANSI_X3.4-1968", false},  // the C and POSIX locales
      {"NO-SUCH-SET-9", false},   // one iconv does not know
  };
  for (const auto& c : cases) {
    const Charset set = Charset::ForCodeset(c.codeset);
    EXPECT_EQ(set.Utf8(), c.utf8) << c.codeset;
    EXPECT_FALSE(set.EightBit()) << c.codeset;
    // Both go out as UTF-8.
    EXPECT_EQ(Glyph(set, 0xB2), "\xe2\x96\x93") << c.codeset;
    EXPECT_EQ(Glyph(set, 0x89), "\xc3\xab") << c.codeset;
  }
}

TEST(Charset, ALocaleThatCannotBeSetIsJudgedByItsName) {
  EXPECT_TRUE(LocaleTakesUtf8(nullptr, nullptr, "en_GB.UTF-8"));
  EXPECT_TRUE(LocaleTakesUtf8(nullptr, "C.utf8", "de_DE.ISO-8859-1"));
  EXPECT_FALSE(LocaleTakesUtf8("de_DE.ISO-8859-1", "C.UTF-8", "en_GB.UTF-8"));  // LC_ALL first
  EXPECT_TRUE(LocaleTakesUtf8("", "", "en_US.UTF-8"));  // empty ones do not count
  EXPECT_FALSE(LocaleTakesUtf8(nullptr, nullptr, nullptr));  // the C locale
  EXPECT_FALSE(LocaleTakesUtf8(nullptr, nullptr, "POSIX"));
}

// The set is read from the locale, which is given back as the C locale.
TEST(Charset, SetUpReadsTheLocaleAndLeavesTheCLocale) {
  const char* was = std::getenv("LC_ALL");
  const std::optional<std::string> saved = was != nullptr ? std::optional<std::string>(was)
                                                          : std::nullopt;
  const struct {
    const char* lc_all;
    bool utf8;
  } cases[] = {
      {"C.UTF-8", true},
      {"C", false},
      {"xx_NOWHERE.UTF-8", true},  // not installed: judged by its name
      {"xx_NOWHERE", false},
  };
  for (const auto& c : cases) {
    ::setenv("LC_ALL", c.lc_all, 1);
    SetUpTerminalCharset();
    EXPECT_EQ(TerminalCharset().Utf8(), c.utf8) << c.lc_all;
    EXPECT_FALSE(TerminalCharset().EightBit()) << c.lc_all;
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C") << c.lc_all;
  }
  if (saved)
    ::setenv("LC_ALL", saved->c_str(), 1);
  else
    ::unsetenv("LC_ALL");
  SetUpTerminalCharset();
}

}  // namespace
}  // namespace zymro
