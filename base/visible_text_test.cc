#include "base/visible_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "base/charset.h"

namespace zymro {
namespace {

std::string Visible(const std::string& text, const Charset& reader, int capacity = 400) {
  char out[400];
  const int n = VisibleForm(Text(reinterpret_cast<const unsigned char*>(text.data()),
                                 static_cast<int>(text.size())),
                            out, capacity, reader);
  return std::string(out, static_cast<std::size_t>(n));
}

// For a reader that takes UTF-8, and for one told nothing.
std::string Visible(const std::string& text, bool utf8, int capacity = 400) {
  return Visible(text, utf8 ? Charset::ForUtf8() : Charset(), capacity);
}

TEST(VisibleForm, NoByteThatATerminalObeysGetsThrough) {
  const struct {
    std::string text;
    std::string as_utf8;   // for a reader that takes UTF-8
    std::string as_bytes;  // for one with an 8-bit character set or none
  } cases[] = {
      {"ZYMRO.MAC", "ZYMRO.MAC", "ZYMRO.MAC"},
      {"\x1b]0;owned\a", "\\033]0;owned\\007", "\\033]0;owned\\007"},  // a window title
      {"\x1b[2J", "\\033[2J", "\\033[2J"},                                  // a clear
      {"a\x9b" "31m", "a\\x9b31m", "a\\x9b31m"},                              // a C1 introducer
      {"\t\n\r\x7f", "\\t\\n\\r\\177", "\\t\\n\\r\\177"},
      {std::string("\0", 1), "\\000", "\\000"},
      {"C:\\ZYMRO\\", "C:\\\\ZYMRO\\\\", "C:\\\\ZYMRO\\\\"},  // the form reads one way
      {"Zo\xc3\xab M\xc3\xbcller", "Zo\xc3\xab M\xc3\xbcller", "Zo\xc3\xab M\xc3\xbcller"},
      {"\xc2\x9b", "\\xc2\\x9b", "\\xc2\\x9b"},  // C1 written as UTF-8
      // UTF-8 with a byte of 128-159 inside: a character to a UTF-8 reader,
      // a C1 control to an 8-bit terminal, so escaped whole there.
      {"\xe2\x96\x91 \xf0\x9f\x98\x80", "\xe2\x96\x91 \xf0\x9f\x98\x80",
       "\\xe2\\x96\\x91 \\xf0\\x9f\\x98\\x80"},
      {"caf\xe9", "caf\\xe9", "caf\xe9"},           // not UTF-8: Latin-1 text
      {"\xe2\x82", "\\xe2\\x82", "\xe2\\x82"},     // a character cut short
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Visible(c.text, true), c.as_utf8) << c.as_utf8;
    EXPECT_EQ(Visible(c.text, false), c.as_bytes) << c.as_bytes;
  }
  // Every byte alone, and every UTF-8 form of U+0080 to U+00FF: nothing
  // below 32, 127 or (to an 8-bit reader) 128-159 is left raw, nor a C1
  // character to a UTF-8 reader.
  for (int byte = 0; byte < 256; ++byte) {
    const std::string alone(1, static_cast<char>(byte));
    for (unsigned char b : Visible(alone, true)) EXPECT_FALSE(b < 32 || b >= 127) << byte;
    for (unsigned char b : Visible(alone, false)) EXPECT_FALSE(b < 32 || (b >= 127 && b <= 159)) << byte;
    if (byte < 0x80) continue;
    const std::string encoded = {static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))};
    const bool c1 = byte <= 0x9F;
    EXPECT_EQ(Visible(encoded, true) == encoded, !c1) << byte;
    for (unsigned char b : Visible(encoded, false)) EXPECT_FALSE(b >= 128 && b <= 159) << byte;
  }
}

// The controls that reorder what follows them are escaped for a UTF-8
// reader; a reader of one byte a character gets every byte its set shows as
// a character, and an escape for those that are controls there.
TEST(VisibleForm, ControlsAreEscapedInTheReadersSet) {
  const Charset utf8 = Charset::ForUtf8();
  const Charset latin1 = Charset::ForCodeset("ISO-8859-1");
  const Charset koi8 = Charset::ForCodeset("KOI8-R");
  const Charset hebrew = Charset::ForCodeset("ISO-8859-8");
  const Charset not_told;
  const struct {
    std::string text;
    const Charset& reader;
    std::string shown;
  } cases[] = {
      {"x\xe2\x80\xaetxt.exe", utf8, "x\\u202etxt.exe"},  // right-to-left override
      {"\xe2\x80\x8e\xe2\x80\x8f", utf8, "\\u200e\\u200f"},
      {"\xe2\x80\xaa\xe2\x80\xac", utf8, "\\u202a\\u202c"},
      {"\xe2\x81\xa6\xe2\x81\xa9", utf8, "\\u2066\\u2069"},  // the isolates
      {"\xd8\x9c", utf8, "\\u061c"},                            // the Arabic letter mark
      {"\xe2\x80\xaf\xe2\x81\xaa", utf8, "\xe2\x80\xaf\xe2\x81\xaa"},  // their neighbours
      {"A\xc2\x9b" "B", latin1, "A\xc2\\x9bB"},  // A-circumflex, then a C1 control
      {"\xe2\x80\xae", latin1, "\xe2\\x80\xae"},
      {"caf\xe9 \xbd", latin1, "caf\xe9 \xbd"},
      {"A\xc2\x9b" "B", koi8, "A\xc2\x9b" "B"},  // 0x9B is a character in KOI8-R
      {"\xfd\xf9\xfe", hebrew, "\\xfd\xf9\\xfe"},  // its left-to-right and right-to-left marks
      {"\xa1", hebrew, "\\xa1"},                     // a byte the set leaves out
      {"A\xc2\x9b" "B", not_told, "A\\xc2\\x9bB"},
      {"\xe2\x80\xae", not_told, "\\xe2\\x80\\xae"},
  };
  for (const auto& c : cases) EXPECT_EQ(Visible(c.text, c.reader), c.shown) << c.shown;
}

TEST(VisibleForm, AFormThatDoesNotFitEndsBeforeIt) {
  EXPECT_EQ(Visible("ab\x1b" "c", true, 5), "ab");
  EXPECT_EQ(Visible("ab\x1b" "c", true, 6), "ab\\033");
  EXPECT_EQ(Visible("\xc3\xab\xc3\xab", true, 3), "\xc3\xab");
}

TEST(MessageLine, OwnWordsOutsideTextAndCounts) {
  MessageLine line;
  line.Own("macfix: unrecognized option '").Outside("--\x1b[2J").Own("'");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(line.text().data()),
                        static_cast<std::size_t>(line.text().length())),
            "macfix: unrecognized option '--\\033[2J'");
  const struct {
    std::int64_t number;
    const char* text;
  } counts[] = {{0, "0"}, {312, "312"}, {1353, "1,353"}, {1000000, "1,000,000"}, {-4500, "-4,500"}};
  for (const auto& c : counts) {
    MessageLine count;
    count.Count(c.number);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(count.text().data()),
                          static_cast<std::size_t>(count.text().length())),
              c.text);
  }
  // Outside text too long for the line is cut, and the line still ends.
  MessageLine full;
  full.Own("prog: ");
  for (int i = 0; i < 100; ++i) full.Outside(std::string(200, '\x1b').c_str());
  EXPECT_LE(full.text().length(), MessageLine::kCapacity);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ASSERT_EQ(full.WriteTo(pipe_ends[1]), 0);
  ::close(pipe_ends[1]);
  std::string written(70000, '\0');
  const ssize_t n = ::read(pipe_ends[0], written.data(), written.size());
  ::close(pipe_ends[0]);
  ASSERT_GT(n, 0);
  EXPECT_EQ(written[static_cast<std::size_t>(n) - 1], '\n');
  EXPECT_EQ(static_cast<int>(n), full.text().length() + 1);
}

}  // namespace
}  // namespace zymro
