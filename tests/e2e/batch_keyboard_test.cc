// A batch run answers exactly as the keyboard does: the same answers typed at
// the prompts and fed to a batch run make the same ZYMROUP.MAC, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {

const char kMacro[] =
    "FORENAME|SURN|CITY|STATE\r\n"
    "dial 000-000-0000 born 00-00-00\r\n";

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct KeyboardCase {
  const char* name;
  std::vector<std::string> answers;  // the nine answers and the confirmation
  std::string first_line;            // the first line of ZYMROUP.MAC
};

std::ostream& operator<<(std::ostream& out, const KeyboardCase& c) { return out << c.name; }

class SameAsTyped : public ::testing::TestWithParam<KeyboardCase> {};

TEST_P(SameAsTyped, BatchOutputEqualsTypedOutput) {
  const KeyboardCase& c = GetParam();
  std::string typed;
  {
    ScratchDir dir;
    dir.Write("ZYMRO.MAC", kMacro);
    PtySession s(dir.path(), {ProgramPath("macfix")});
    for (const std::string& answer : c.answers) {
      s.Settle(60);
      s.Type(answer + "\r");
    }
    ASSERT_TRUE(s.WaitForExit());
    ASSERT_EQ(s.exit_code(), 0) << s.Stderr();
    typed = dir.Read("ZYMROUP.MAC");
  }
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", kMacro);
  SessionOptions options;
  options.stdin_from_terminal = false;
  for (const std::string& answer : c.answers) options.stdin_bytes += answer + "\n";
  PtySession s(dir.path(), {ProgramPath("macfix"), "--batch"}, options);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0) << s.Stderr();
  const std::string batch = dir.Read("ZYMROUP.MAC");
  EXPECT_EQ(batch, typed);
  EXPECT_EQ(batch.substr(0, batch.find('\n') + 1), c.first_line);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SameAsTyped,
    ::testing::Values(
        KeyboardCase{"Accents",
                     {"Jos\xc3\xa9", "R\xc3\xa9my\xe2\x82\xac", "\xe2\x98\xbaOslo", "\xc2\xbd",
                      "D", "", "8025550143", "040588", "y", "y"},
                     "Jos\x82|R\x82my|Oslo|\xab\r\n"},
        KeyboardCase{"CharactersCountTowardsTheLimit",
                     {Repeat("\xc3\xa9", 100), Repeat("\xc3\x9f", 130), "Oslo", "VT", "D", "",
                      "8025550143", "040588", "y", "y"},
                     std::string(100, '\x82') + "|" + std::string(126, '\xe1') +
                         "|Oslo|VT\r\n"},
        KeyboardCase{"ErasingAndControlBytes",
                     {"Jox\x7f" "e", "Ma\brsh", "Oslo\x7f\x7f\x7f\x7f\x7f" "Bergen", "V\tT", "D",
                      "", "80255501430\x7f", "0405\x02" "88", "y", "y"},
                     "Joe|Mrsh|Bergen|VT\r\n"},
        KeyboardCase{"ReasksAndEmoji",
                     {"Ann\xf0\x9f\x98\x80", "Lee", "Oslo", "VT", "D", "", "802555", "8025550143",
                      "0405\xc3\xa9" "88", "040588", "n\xc3\xa9", "y"},
                     "Ann|Lee|Oslo|VT\r\n"}),
    [](const ::testing::TestParamInfo<KeyboardCase>& info) { return std::string(info.param.name); });

// A file that is not UTF-8 was written in code page 437 already: its lines are
// taken byte for byte.
TEST(BatchAnswers, LinesThatAreNotUtf8AreTakenByteForByte) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", kMacro);
  SessionOptions options;
  options.stdin_from_terminal = false;
  options.stdin_bytes =
      "Jos\x82\nR\xc3\xa9my\x82\nOslo\nVT\nD\n\n8025550143\n040588\ny\ny\n";
  PtySession s(dir.path(), {ProgramPath("macfix"), "--batch"}, options);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0) << s.Stderr();
  const std::string out = dir.Read("ZYMROUP.MAC");
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "Jos\x82|R\xc3\xa9my\x82|Oslo|VT\r\n");
}

// In a Latin-1 locale every line is read in Latin-1, as that terminal types
// it: UTF-8 too is read a byte at a time, and a byte that is a C1 control
// there gives nothing.
TEST(BatchAnswers, InALatin1LocaleLinesAreReadInLatin1) {
  const TestLocale locale = LocaleOf("ISO-8859-1");
  if (locale.environment.empty()) GTEST_SKIP() << locale.problem;
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", kMacro);
  SessionOptions options;
  options.environment = locale.environment;
  options.stdin_from_terminal = false;
  options.stdin_bytes =
      "Zo\xeb\nM\xfcller\nR\xe9my\x82\xc3\xab\nVT\nD\n\n8025550143\n040588\ny\ny\n";
  PtySession s(dir.path(), {ProgramPath("macfix"), "--batch"}, options);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0) << s.Stderr();
  const std::string out = dir.Read("ZYMROUP.MAC");
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "Zo\x89|M\x81ller|R\x82my\xae|VT\r\n");
}

// A line is judged UTF-8 or not on the whole of it, however long: this one
// is UTF-8 for its first 4,096 bytes and not at its end, so it is taken byte
// for byte, and its erasures leave the bytes typed first.
TEST(BatchAnswers, ALongLineIsJudgedOnTheWholeOfIt) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", kMacro);
  SessionOptions options;
  options.stdin_from_terminal = false;
  options.stdin_bytes = "Jos\xc3\xa9" + std::string(4200, 'a') + std::string(121, '\x7f') +
                        "\xe9\nMarsh\nOslo\nVT\nD\n\n8025550143\n040588\ny\ny\n";
  PtySession s(dir.path(), {ProgramPath("macfix"), "--batch"}, options);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0) << s.Stderr();
  const std::string out = dir.Read("ZYMROUP.MAC");
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "Jos\xc3\xa9\xe9|Marsh|Oslo|VT\r\n");
}

}  // namespace
}  // namespace zymro::testing
