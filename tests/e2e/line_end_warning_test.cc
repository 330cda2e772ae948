// Inputs converted to Unix line ends (LF bytes and no CR at all) still read
// as DOS text does, as one line; after the run standard error says so for
// each such input, by the name the program uses for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {

const char kWarning[] =
    ": no CR line ends; read as one DOS line (convert it with unix2dos)\n";

TEST(LineEndWarning, MacfixWarnsOfAnInputWithoutCR) {
  struct Case {
    const char* label;
    const char* name;
    std::string input;
    std::string output;
    bool warned;
  } cases[] = {
      {"unix", "ZYMRO.MAC", "one\ntwo\nthree\n", "one\ntwo\nthree\n\r\n", true},
      {"unix, lower case name", "zymro.mac", "one\ntwo\n", "one\ntwo\n\r\n", true},
      {"dos", "ZYMRO.MAC", "one\r\ntwo\r\n", "one\r\ntwo\r\n", false},
      {"one CR among LFs", "ZYMRO.MAC", "one\ntwo\rthree\n", "one\ntwo\r\nthree\n\r\n", false},
      {"no line end", "ZYMRO.MAC", "one", "one\r\n", false},
      {"LF only after Ctrl-Z", "ZYMRO.MAC", "one\x1Atwo\n", "one\r\n", false},
      {"empty", "ZYMRO.MAC", "", "", false},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write(c.name, c.input);
    SessionOptions options;
    options.stdin_from_terminal = false;
    options.stdin_bytes = kBatchAnswers;
    PtySession s(dir.path(), {ProgramPath("macfix"), "--batch"}, options);
    ASSERT_TRUE(s.WaitForExit()) << c.label;
    EXPECT_EQ(s.exit_code(), 0) << c.label;
    EXPECT_EQ(s.Stdout(), "") << c.label;
    EXPECT_EQ(s.Stderr(), c.warned ? "macfix: ZYMRO.MAC" + std::string(kWarning) : "") << c.label;
    EXPECT_EQ(dir.Read("ZYMROUP.MAC"), c.output) << c.label;
    EXPECT_EQ(dir.Read(c.name), c.input) << c.label;
  }
}

TEST(LineEndWarning, FonfixWarnsOfEachInputWithoutCR) {
  const std::string unix_updated = "{Board 1}+++0000000000\n{Board 2}+++0000000000\n";
  const std::string dos_updated = "{Board 1}+++0000000000\r\n";
  const std::string unix_old = "{Board 1}+++{5550123}==========\n";
  struct Case {
    std::string updated, old;
    std::string warnings;
  } cases[] = {
      {unix_updated, unix_old,
       "fonfix: ZYMRO1.FON" + std::string(kWarning) + "fonfix: ZYMRO.FON" + kWarning},
      {dos_updated, unix_old, "fonfix: ZYMRO.FON" + std::string(kWarning)},
      {unix_updated, "{Board 1}+++{5550123}==========\r\n", "fonfix: ZYMRO1.FON" + std::string(kWarning)},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("ZYMRO1.FON", c.updated);
    dir.Write("ZYMRO.FON", c.old);
    PtySession s(dir.path(), {ProgramPath("fonfix")});
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.exit_code(), 0) << c.warnings;
    EXPECT_EQ(s.Stderr(), c.warnings);
    EXPECT_TRUE(s.SettingsRestored());
  }
}

}  // namespace
}  // namespace zymro::testing
