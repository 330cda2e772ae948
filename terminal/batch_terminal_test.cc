#include "terminal/batch_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "console/console.h"
#include "tests/support/test_support.h"

namespace zymro {
namespace {

// The answer the console's line editor makes of one line of standard input.
std::string Answer(const std::string& input) {
  int pipe_ends[2];
  EXPECT_EQ(::pipe(pipe_ends), 0);
  EXPECT_EQ(::write(pipe_ends[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::close(pipe_ends[1]);
  BatchTerminal terminal(pipe_ends[0]);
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
