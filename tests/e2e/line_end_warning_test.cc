// Inputs converted to Unix line ends still read as DOS text does: a line ends
// only at CR, so a file with no CR at all is one line, and one CR LF line
// left in it (or a stray CR) makes two. After the run standard error says
// so for each such input, by the name the program uses for it: LF bytes
// that follow no CR, and the lines cut to the program's line length with
// the bytes dropped. The exit code does not change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bounded_string.h"
#include "fonfix/entry_line.h"
#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {

// The lines the programs hold: the macro updater's, the directory's.
constexpr std::size_t kMacroLine = String255::kCapacity;
constexpr std::size_t kDirectoryLine = fonfix::DirectoryLine::kCapacity;

const char kSomeLf[] =
    ": LF line ends without CR; a DOS line ends only at CR (convert it with unix2dos)\n";

// A macro file of 1,610 bytes converted to Unix line ends with one CR LF
// line left reads as two lines, each cut to kMacroLine characters: what was
// dropped is counted after the run, on the screen and in a batch run.
std::string UnixMacroFile() {
  std::string text;
  for (int i = 1; text.size() < 1610; ++i)
    text += "macro " + std::to_string(i) + " for SURN of CITY, a line of some length\n";
  text.insert(text.find('\n', 700), "\r");
  return text.substr(0, 1610);
}

TEST(LineEndWarning, CutLinesAreCountedAfterTheRun) {
  const std::string input = UnixMacroFile();
  ASSERT_EQ(input.size(), 1610u);
  const std::size_t first = input.find('\r');
  const std::size_t dropped = (first - kMacroLine) + (input.size() - first - 2 - kMacroLine);
  const std::string expected =
      "macfix: ZYMRO.MAC" + std::string(kSomeLf) + "macfix: ZYMRO.MAC: 2 lines longer than " +
      std::to_string(kMacroLine) + " characters were cut (" +
      std::to_string(dropped / 1000) + "," + std::to_string(dropped % 1000 + 1000).substr(1) +
      " bytes dropped)\n";
  for (bool batch : {true, false}) {
    ScratchDir dir;
    dir.Write("ZYMRO.MAC", input);
    SessionOptions options;
    std::vector<std::string> argv = {ProgramPath("macfix")};
    if (batch) {
      argv.push_back("--batch");
      options.stdin_from_terminal = false;
      options.stdin_bytes = kBatchAnswers;
    }
    PtySession s(dir.path(), argv, options);
    if (!batch) {
      ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
      s.Type(kTypedAnswers);
    }
    ASSERT_TRUE(s.WaitForExit()) << batch;
    EXPECT_EQ(s.exit_code(), 0) << batch;
    EXPECT_EQ(s.Stdout(), "") << batch;
    EXPECT_EQ(s.Stderr(), expected) << batch;
    EXPECT_EQ(dir.Read("ZYMROUP.MAC").size(), kMacroLine + 2 + kMacroLine + 2) << batch;
  }
}

TEST(LineEndWarning, FonfixCountsLinesCutToTheDirectorysLine) {
  ScratchDir dir;
  const std::string long_line = "{Board 1}+++0000000000" + std::string(kDirectoryLine + 100, '-');
  std::string one_over = "{Board 2}+++{5550123}==========";
  one_over.resize(kDirectoryLine + 1, '=');
  dir.Write("ZYMRO1.FON", long_line + "\r\n{Board 2}+++0000000000\r\n");
  dir.Write("ZYMRO.FON", one_over + "\r\n");
  PtySession s(dir.path(), {ProgramPath("fonfix")});
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0);
  const std::string longer = "1 line longer than " + std::to_string(kDirectoryLine) + " characters was cut (";
  EXPECT_EQ(s.Stderr(), "fonfix: ZYMRO1.FON: " + longer + std::to_string(long_line.size() - kDirectoryLine) +
                            " bytes dropped)\n"
                            "fonfix: ZYMRO.FON: " + longer + "1 byte dropped)\n");
  EXPECT_TRUE(s.SettingsRestored());
}

}  // namespace
}  // namespace zymro::testing
