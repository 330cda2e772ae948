// What a Unix user expects beside the screens and beyond the case folders:
// several spellings of an input's name, options and closed standard
// streams.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {

const char kMacro[] =
    "Hello FORENAME SURN from CITY STATE\r\n"
    "dial 000-000-0000 born 00-00-00\r\n"
    "(Graphics Prompt) {send |\r\n";

// Two other spellings of the name and not the exact one: error 2. The reason
// lists them in the folder's order, which the file system picks, so it is
// checked by its parts and not against a file of a case folder.
TEST(DosNames, SeveralVariantsOfTheNameAreAnError) {
  ScratchDir dir;
  dir.Write("zymro.mac", "one\r\n");
  dir.Write("Zymro.MAC", "two\r\n");
  PtySession s(dir.path(), {ProgramPath("macfix")});
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 2);
  EXPECT_EQ(s.Stdout().substr(0, 17), "Runtime error 002");
  std::string reason = s.Stderr();
  EXPECT_EQ(reason.rfind("macfix: ZYMRO.MAC: ", 0), 0u) << reason;
  EXPECT_NE(reason.find("zymro.mac"), std::string::npos) << reason;
  EXPECT_NE(reason.find("Zymro.MAC"), std::string::npos) << reason;
  EXPECT_FALSE(dir.Exists("ZYMROUP.MAC"));
}

#ifdef ZYMRO_FAULT_LIB
// A full disk, as the preloaded library makes the first block write fail.
TEST(Reasons, FullDiskIsReportedInPlainWords) {
  ScratchDir dir;
  dir.Write("ZYMRO1.FON", "{A}+++0000000000\r\n");
  dir.Write("ZYMRO.FON", "");
  SessionOptions options;
  options.environment = {"LD_PRELOAD=" ZYMRO_FAULT_LIB, "LD_LIBRARY_PATH=" ZYMRO_FAULT_LIB_DIR,
                         "ZYMRO_FAULT=write:1:28"};
  PtySession s(dir.path(), {ProgramPath("fonfix")}, options);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 101);
  EXPECT_EQ(s.Stdout().substr(0, 17), "Runtime error 101");
  EXPECT_EQ(s.Stderr(), "fonfix: ZYMROUP.FON: No space left on device\n");
}
#endif

// An output that is a hard link to an input is refused before it is
// emptied; the reason names the input by the spelling found on disk.
TEST(Reasons, AnOutputThatIsAnInputIsRefusedBeforeItIsEmptied) {
  struct Case {
    const char* program;
    std::vector<std::string> inputs;  // as named on disk
    const char* output;
    const char* target;  // the input the output is another name of
  } cases[] = {
      {"macfix", {"ZYMRO.MAC"}, "ZYMROUP.MAC", "ZYMRO.MAC"},
      {"macfix", {"zymro.mac"}, "ZYMROUP.MAC", "zymro.mac"},
      {"fonfix", {"ZYMRO1.FON", "ZYMRO.FON"}, "ZYMROUP.FON", "ZYMRO.FON"},
      {"fonfix", {"ZYMRO1.FON", "ZYMRO.FON"}, "ZYMROUP.FON", "ZYMRO1.FON"},
      {"fonfix", {"Zymro1.Fon", "ZYMRO.FON"}, "ZYMROUP.FON", "Zymro1.Fon"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string contents = "{Kept}+++{1234567}==========\r\n";
    for (const std::string& name : c.inputs) dir.Write(name, contents);
    ASSERT_EQ(::link(dir.File(c.target).c_str(), dir.File(c.output).c_str()), 0);
    PtySession s(dir.path(), {ProgramPath(c.program)});
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.exit_code(), 5) << c.target;
    EXPECT_EQ(s.Stdout().substr(0, 21), "Runtime error 005 at ");
    EXPECT_EQ(s.Stderr(), std::string(c.program) + ": " + c.output + ": is the same file as " +
                              c.target + "\n");
    EXPECT_EQ(dir.Read(c.target), contents);
    EXPECT_EQ(s.bytes_received(), 0);
  }
}

TEST(Options, HelpVersionAndWrongArgumentsTouchNoFile) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int code;
    const char* stdout_starts;
    const char* stderr_starts;
  } cases[] = {
      {"macfix", {"--help"}, 0, "Usage: macfix", ""},
      {"fonfix", {"--help"}, 0, "Usage: fonfix", ""},
      {"macfix", {"--version"}, 0, "macfix (zymrofix) " ZYMRO_PACKAGE_VERSION "\n", ""},
      {"fonfix", {"--version"}, 0, "fonfix (zymrofix) " ZYMRO_PACKAGE_VERSION "\n", ""},
      {"macfix", {"-x"}, 1, "", "macfix: invalid option -- 'x'\n"},
      {"fonfix", {"--batch", "extra"}, 1, "", "fonfix: extra operand 'extra'\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("ZYMRO.MAC", "x\r\n");
    dir.Write("ZYMRO1.FON", "x\r\n");
    dir.Write("ZYMRO.FON", "x\r\n");
    std::vector<std::string> argv = {ProgramPath(c.program)};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    PtySession s(dir.path(), argv);
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.exit_code(), c.code) << c.program << " " << c.args[0];
    EXPECT_EQ(s.Stdout().rfind(c.stdout_starts, 0), 0u) << s.Stdout();
    EXPECT_EQ(s.Stderr().rfind(c.stderr_starts, 0), 0u) << s.Stderr();
    if (c.code == 1) {
      const std::string hint = std::string("Try '") + c.program + " --help' for more information.\n";
      EXPECT_EQ(s.Stderr().find('\n') + 1 + hint.size(), s.Stderr().size()) << "two lines";
      EXPECT_EQ(s.Stderr().substr(s.Stderr().find('\n') + 1), hint);
      EXPECT_EQ(s.Stdout(), "");
    }
    EXPECT_EQ(s.bytes_received(), 0);
    EXPECT_FALSE(dir.Exists("ZYMROUP.MAC"));
    EXPECT_FALSE(dir.Exists("ZYMROUP.FON"));
    EXPECT_TRUE(s.SettingsRestored());
  }
}

TEST(Batch, ClosedStandardStreamsNeverReceiveTheOutputFile) {
  // With standard output and error closed, the files would take their
  // numbers and the reason line would be written into ZYMROUP.MAC.
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", kMacro);
  std::string command = "cd '" + dir.path() + "' && printf 'Jo\\n' | '" + ProgramPath("macfix") +
                        "' --batch >&- 2>&-";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(dir.Read("ZYMROUP.MAC"), "");
  EXPECT_EQ(dir.Read("ZYMRO.MAC"), kMacro);
}

}  // namespace
}  // namespace zymro::testing

namespace zymro::testing {
namespace {

// Like the standard tools, a --help or --version that could not be written is
// an error, with the reason on standard error: a full device, and a standard
// output closed at start (which the run itself stands on /dev/null).
TEST(Options, AFailedWriteOfHelpOrVersionIsAnError) {
  struct Output {
    const char* redirection;
    const char* reason;
  };
  const Output outputs[] = {{">/dev/full", "No space left on device"},
                            {">&-", "Bad file descriptor"}};
  for (const char* program : {"macfix", "fonfix"}) {
    for (const char* option : {"--help", "--version"}) {
      for (const Output& output : outputs) {
        ScratchDir dir;
        const std::string command = "'" + ProgramPath(program) + "' " + option + " " +
                                    output.redirection + " 2>'" + dir.File("err") + "'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << program << " " << option << output.redirection;
        EXPECT_EQ(dir.Read("err"), std::string(program) + ": write error: " + output.reason + "\n")
            << program << " " << option << output.redirection;
      }
    }
  }
}

}  // namespace
}  // namespace zymro::testing
