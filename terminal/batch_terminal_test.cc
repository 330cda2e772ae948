#include "terminal/batch_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/charset.h"
#include "base/cp437.h"
#include "console/console.h"
#include "tests/support/test_support.h"

namespace zymro {
namespace {

// The answer the console's line editor makes of one line of standard input,
// read in the set given (else the terminal's).
std::string Answer(const std::string& input, const Charset* charset = nullptr) {
  int pipe_ends[2];
  EXPECT_EQ(::pipe(pipe_ends), 0);
  EXPECT_EQ(::write(pipe_ends[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::close(pipe_ends[1]);
  BatchTerminal terminal(pipe_ends[0], charset);
  testing::TestRun run;
  Console console(terminal, run);
  String255 field;
  console.ConsoleReadLine(field);
  ::close(pipe_ends[0]);
  return std::string(reinterpret_cast<const char*>(field.data()), field.length());
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(BatchAnswers, LinesAreTypedAsTheKeyboardWouldTypeThem) {
  const struct {
    std::string input;
    std::string answer;
  } cases[] = {
      {"Jos\xc3\xa9\n", "Jos\x82"},                              // UTF-8 into code page 437
      {"\xc2\xbd \xe2\x96\x91 \xe2\x82\xac!\n", "\xab \xb0 !"},  // no euro sign in the set
      {"a\xe2\x98\xba" "b\xf0\x9f\x98\x80" "c\n", "abc"},        // glyphs of control codes, emoji
      // the limit counts characters
      {Repeat("\xc3\xa9", kLineEditorLimit + 4) + "\n", std::string(kLineEditorLimit, '\x82')},
      {"Jox\x7f" "e\n", "Joe"},                                  // DEL erases
      {"Ma\brsh\n", "Mrsh"},                                     // so does BS
      {"ab\x7f\x7f\x7f\x7f" "cd\n", "cd"},                       // not beyond the start
      {"V\tT\r\x1b\x01\n", "VT"},                                // other control bytes dropped
      {"Jos\x82\n", "Jos\x82"},                                  // already code page 437
      {"Ren\xc3\xa9\xe9\n", "Ren\xc3\xa9\xe9"},                  // not UTF-8: byte for byte
      {"\xc0\xaf\n", "\xc0\xaf"},                                // an overlong form is not UTF-8
      {"\xed\xa0\x80\n", "\xed\xa0\x80"},                        // nor is a surrogate
      {"last line", "last line"},                                // no line end at the end
      // A line longer than the reader's buffer, cut within a character.
      {"x" + Repeat("\xc3\xa9", 2500) + "\n", "x" + std::string(125, '\x82')},
      {std::string(5000, 'a') + Repeat("\x7f", 10) + "bc\n", std::string(116, 'a') + "bc"},
      // Judged on the whole line: UTF-8 for the reader's first 4,096 bytes,
      // not at the end, so byte for byte; and the reverse.
      {"Jos\xc3\xa9" + std::string(4200, 'a') + Repeat("\x7f", 121) + "\xe9\n", "Jos\xc3\xa9\xe9"},
      {"\xe9" + std::string(4200, 'a') + Repeat("\x7f", 125) + "\xc3\xa9\n", "\xe9\xc3\xa9"},
      {std::string(4200, 'a') + Repeat("\x7f", 4200) + "\xc3\xa9\n", "\x82"},
  };
  for (const auto& c : cases) EXPECT_EQ(Answer(c.input), c.answer) << c.input.substr(0, 40);
}

// One rule in every locale: a line of well-formed UTF-8 is read as UTF-8; any
// other in the locale's set, a whole character at a time, or byte for byte
// as code page 437 text where the set is UTF-8.
TEST(BatchAnswers, ALineIsUtf8OrTheLocalesSet) {
  const Charset utf8 = Charset::ForUtf8();
  const Charset latin1 = Charset::ForCodeset("ISO-8859-1");
  const Charset koi8 = Charset::ForCodeset("KOI8-R");
  const Charset big5 = Charset::ForCodeset("BIG5");
  const Charset gb18030 = Charset::ForCodeset("GB18030");
  ASSERT_TRUE(big5.Multibyte() && gb18030.Multibyte()) << "iconv knows no BIG5 or GB18030";
  const Charset* const sets[] = {&utf8, &latin1, &koi8, &big5, &gb18030};
  const struct {
    std::string line;
    std::string in[5];  // the answer in each of the sets above
  } cases[] = {
      // UTF-8 e acute, and e with a combining acute: 130 everywhere.
      {"Jo\xc3\xa9", {"Jo\x82", "Jo\x82", "Jo\x82", "Jo\x82", "Jo\x82"}},
      {"Jose\xcc\x81", {"Jos\x82", "Jos\x82", "Jos\x82", "Jos\x82", "Jos\x82"}},
      // BIG5 "Jo" and a Han character and "hn": the character dropped whole.
      {"Jo\xb1ihn", {"Jo\xb1ihn", "Jo\xf1ihn", "Jo\xccihn", "John", "John"}},
      // BIG5's horizontal line is the box drawing one of code page 437.
      {"\xa2w", {"\xa2w", "\x9bw", "\xd5w", "\xc4", ""}},
      // GB18030 e acute, and n tilde in its four-byte form.
      {"\xa8\xa6", {"\xa8\xa6", "", "\xbb\xb8", "", "\x82"}},
      {"\x81\x30\x8a\x39", {"\x81\x30\x8a\x39", "09", "\xb3" "0\xc5" "9", "09", "\xa4"}},
      // A character cut short by the line's end, by the erase key, by a
      // space: dropped, and the key after it typed.
      {"Jo\xb1", {"Jo\xb1", "Jo\xf1", "Jo\xcc", "Jo", "Jo"}},
      {"Jox\xb1\x7f" "e", {"Joxe", "Joxe", "Joxe", "Joe", "Joe"}},
      {"Jo\xb1 x", {"Jo\xb1 x", "Jo\xf1 x", "Jo\xcc x", "Jo x", "Jo x"}},
  };
  for (const auto& c : cases)
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(Answer(c.line + "\n", sets[i]), c.in[i]) << c.line << " in set " << i;
}

// The other sets of several bytes a character read the same way.
TEST(BatchAnswers, EastAsianSetsReadWholeCharacters) {
  const struct {
    const char* codeset;
    std::string line;
    std::string answer;
  } cases[] = {
      {"SHIFT_JIS", "Jo\x83" "Ahn", "John"},  // katakana A: no code page 437 character
      {"SHIFT_JIS", "\xb1x", "x"},           // a katakana of one byte
      {"EUC-JP", "Jos\x8f\xab\xb1", "Jos\x82"},  // e acute of JIS X 0212
      {"EUC-KR", "\xa6\xa1\xa6\xa2", "\xc4\xb3"},  // box lines
      {"EUC-KR", "\xa1\x9b" "A", "A"},          // no character
  };
  for (const auto& c : cases) {
    const Charset set = Charset::ForCodeset(c.codeset);
    ASSERT_TRUE(set.Multibyte()) << c.codeset;
    EXPECT_EQ(Answer(c.line + "\n", &set), c.answer) << c.codeset << " " << c.line;
  }
}

// A terminal types every line in its own set; only batch answers take a line
// of UTF-8 as UTF-8 in a locale of another set.
TEST(LineKeys, ATerminalTypesInItsOwnSet) {
  const Charset latin1 = Charset::ForCodeset("ISO-8859-1");
  const Charset big5 = Charset::ForCodeset("BIG5");
  const Charset utf8 = Charset::ForUtf8();
  auto keys = [](const std::string& line, const Charset& set, LineKeys::Reading reading) {
    LineKeys line_keys(&set, reading);
    line_keys.Take(reinterpret_cast<const unsigned char*>(line.data()),
                   static_cast<int>(line.size()), true, false);
    std::string typed;
    for (int key = line_keys.Next(); key != kNoKeyYet; key = line_keys.Next())
      typed += static_cast<char>(key);
    return typed;
  };
  EXPECT_EQ(keys("Jo\xc3\xa9", latin1, LineKeys::Reading::kAsTyped), "Jo");  // A tilde, copyright
  EXPECT_EQ(keys("Jo\xc3\xa9", latin1, LineKeys::Reading::kUtf8First), "Jo\x82");
  EXPECT_EQ(keys("\xa4\xa4", big5, LineKeys::Reading::kAsTyped), "");
  EXPECT_EQ(keys("Jo\xc3\xa9", big5, LineKeys::Reading::kUtf8First), "Jo\x82");
  EXPECT_EQ(keys("Jo\xc3\xa9", utf8, LineKeys::Reading::kAsTyped), "Jo\x82");
  // A UTF-8 terminal's bytes that are not UTF-8 are dropped, as on the screen.
  EXPECT_EQ(keys("Jo\xe9", utf8, LineKeys::Reading::kAsTyped), "Jo");
  EXPECT_EQ(keys("Jo\xc3\xa9\xffhn", utf8, LineKeys::Reading::kAsTyped), "Jo\x82hn");
  EXPECT_EQ(keys("Jo\xc0\xaf\xed\xa0\x80\xe2\x82hn", utf8, LineKeys::Reading::kAsTyped), "John");
  EXPECT_EQ(keys("Jo\xc3\xa9\xffhn", utf8, LineKeys::Reading::kUtf8First), "Jo\xc3\xa9\xffhn");  // byte for byte
  EXPECT_EQ(keys("u\xcc\x88" "e\xcc\x81\xcc\x81", utf8, LineKeys::Reading::kAsTyped), "\x81\x82");
}

TEST(BatchAnswers, Utf8Validation) {
  auto valid = [](const std::string& s, bool cut_short = false) {
    return IsUtf8(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()),
                  cut_short);
  };
  EXPECT_TRUE(valid("plain ASCII"));
  EXPECT_TRUE(valid("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"));
  EXPECT_FALSE(valid("\x80"));              // a stray continuation byte
  EXPECT_FALSE(valid("\xe0\x9f\xbf"));      // overlong
  EXPECT_FALSE(valid("\xf4\x90\x80\x80"));  // beyond U+10FFFF
  EXPECT_FALSE(valid("\xf5\x80\x80\x80"));
  EXPECT_FALSE(valid("\xc3"));              // cut off at the end
  EXPECT_TRUE(valid("\xc3", true));         // ... unless more follows
  EXPECT_FALSE(valid("\xc3" "a", true));    // but not cut off in the middle
}

// The batch terminal reports the end of its input and leaves the end of the
// run to the console: a last line without its end is still entered, and a
// read that fails ends the input with its cause.
TEST(BatchInput, TheEndOfTheInputIsReportedAfterTheLastLine) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ASSERT_EQ(::write(pipe_ends[1], "ok\nab", 6), 6);
  ::close(pipe_ends[1]);
  BatchTerminal terminal(pipe_ends[0]);
  std::vector<int> keys;
  for (int key = 0; key != kInputEnded && keys.size() < 10;) keys.push_back(key = terminal.ReadKey());
  EXPECT_EQ(keys, (std::vector<int>{'o', 'k', 13, 'a', 'b', 13, kInputEnded}));
  EXPECT_EQ(terminal.ReadKey(), kInputEnded);  // and stays ended
  EXPECT_STREQ(terminal.EndOfInput().input, "standard input");
  EXPECT_STREQ(terminal.EndOfInput().cause, "ended before every question was answered");
  ::close(pipe_ends[0]);

  const int folder = ::open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  BatchTerminal unreadable(folder);
  EXPECT_EQ(unreadable.ReadKey(), kInputEnded);
  EXPECT_STREQ(unreadable.EndOfInput().cause, std::strerror(EISDIR));
  ::close(folder);
}

}  // namespace
}  // namespace zymro
