// What a Unix user expects beside the screens: reasons on standard error,
// DOS names in any case, options, and batch runs without a terminal.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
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

// The nine answers and the confirmation, one a line; the phone number and the
// birth date are first given with separators and asked again.
const std::vector<std::string> kAnswers = {
    "Jo", "Marsh", "East, brook", "VT", "D", "", "802-555-0143", "8025550143",
    "4/5/1988", "040588", "yes", "y"};

std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// Types the answers into a terminal one prompt at a time; returns the output.
std::string TypedRun(const std::string& macro) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", macro);
  PtySession s(dir.path(), {ProgramPath("macfix")});
  for (const std::string& answer : kAnswers) {
    s.Settle(60);
    s.Type(answer + "\r");
  }
  EXPECT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0);
  EXPECT_EQ(s.Stderr(), "");
  return dir.Read("ZYMROUP.MAC");
}

TEST(Reasons, FileErrorsNameTheFileAndTheCause) {
  struct Case {
    const char* program;
    std::vector<std::string> inputs;
    const char* directory_in_the_way;  // a folder where the output should go
    int code;
    const char* reason;
  } cases[] = {
      {"macfix", {}, nullptr, 2, "macfix: ZYMRO.MAC: No such file or directory\n"},
      {"macfix", {"ZYMRO.MAC"}, "ZYMROUP.MAC", 5, "macfix: ZYMROUP.MAC: Is a directory\n"},
      {"fonfix", {"ZYMRO1.FON"}, nullptr, 2, "fonfix: ZYMRO.FON: No such file or directory\n"},
      {"fonfix", {"ZYMRO1.FON", "ZYMRO.FON"}, "ZYMROUP.FON", 5,
       "fonfix: ZYMROUP.FON: Is a directory\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    for (const std::string& name : c.inputs) dir.Write(name, "x\r\n");
    if (c.directory_in_the_way != nullptr) ::mkdir(dir.File(c.directory_in_the_way).c_str(), 0755);
    PtySession s(dir.path(), {ProgramPath(c.program)});
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.exit_code(), c.code) << c.reason;
    EXPECT_TRUE(IsReportLine(s.Stdout(), c.code)) << c.reason;
    EXPECT_EQ(s.Stderr(), c.reason);
    EXPECT_TRUE(s.SettingsRestored());
  }
}

TEST(Reasons, FullDiskIsReportedInPlainWords) {
  ScratchDir dir;
  dir.Write("ZYMRO1.FON", "{A}+++0000000000\r\n");
  dir.Write("ZYMRO.FON", "");
  ASSERT_EQ(::symlink("/dev/full", dir.File("ZYMROUP.FON").c_str()), 0);
  PtySession s(dir.path(), {ProgramPath("fonfix")});
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 101);
  EXPECT_EQ(s.Stdout().substr(0, 17), "Runtime error 101");
  EXPECT_EQ(s.Stderr(), "fonfix: ZYMROUP.FON: No space left on device\n");
}

TEST(Reasons, AnOutputThatIsAnInputIsRefusedBeforeItIsEmptied) {
  struct Case {
    const char* program;
    const char* output;
    const char* target;  // the input the output links to
  } cases[] = {
      {"macfix", "ZYMROUP.MAC", "ZYMRO.MAC"},
      {"fonfix", "ZYMROUP.FON", "ZYMRO.FON"},
      {"fonfix", "ZYMROUP.FON", "ZYMRO1.FON"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const std::string contents = "{Kept}+++{1234567}==========\r\n";
    for (const char* name : {"ZYMRO.MAC", "ZYMRO.FON", "ZYMRO1.FON"}) dir.Write(name, contents);
    ASSERT_EQ(::symlink(c.target, dir.File(c.output).c_str()), 0);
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

TEST(DosNames, InputsAreFoundInAnyLetterCase) {
  ScratchDir dir;
  dir.Write("zymro1.fon", "{Gull Point}+++0123456789/rest\r\n");
  dir.Write("Zymro.Fon", "{Gull}+++{abc}==========\r\n");
  PtySession s(dir.path(), {ProgramPath("fonfix")});
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0) << s.Stdout() << s.Stderr();
  EXPECT_EQ(dir.Read("ZYMROUP.FON"), "{Gull Point}+++{abc}     /rest\r\n");
  EXPECT_FALSE(dir.Exists("zymroup.fon"));
}

TEST(DosNames, TheExactNameWinsAndSeveralVariantsAreAnError) {
  {
    ScratchDir dir;
    dir.Write("ZYMRO.MAC", "exact\r\n");
    dir.Write("zymro.mac", "variant\r\n");
    SessionOptions options;
    options.stdin_from_terminal = false;
    options.stdin_bytes = Joined(kAnswers, "\n");
    PtySession s(dir.path(), {ProgramPath("macfix"), "--batch"}, options);
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(dir.Read("ZYMROUP.MAC"), "exact\r\n");
  }
  {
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
      {"macfix", {"--version"}, 0, "macfix 1.02\n", ""},
      {"fonfix", {"--version"}, 0, "fonfix 1.00\n", ""},
      {"macfix", {"-x"}, 1, "", "macfix: unknown argument '-x'; usage: macfix [--batch]"},
      {"fonfix", {"--batch", "extra"}, 1, "", "fonfix: unknown argument 'extra'; usage: fonfix"},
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
      EXPECT_EQ(s.Stderr().find('\n'), s.Stderr().size() - 1) << "one line";
      EXPECT_EQ(s.Stdout(), "");
    }
    EXPECT_EQ(s.bytes_received(), 0);
    EXPECT_FALSE(dir.Exists("ZYMROUP.MAC"));
    EXPECT_FALSE(dir.Exists("ZYMROUP.FON"));
    EXPECT_TRUE(s.SettingsRestored());
  }
}

// A batch run of the macro updater: the answers as lines of standard input.
struct BatchCase {
  const char* name;
  std::string macro;
  std::string input;
  bool batch_option;  // --batch; else no controlling terminal at all
  int code;
  std::string reason;   // standard error
  bool same_as_typed;   // the output is the typed run's; else output
  std::string output;
};

std::vector<std::string> AnswersWith(std::size_t index, const std::string& answer) {
  std::vector<std::string> answers = kAnswers;
  answers[index] = answer;
  return answers;
}

std::string FirstAnswers(std::size_t given) {
  return Joined({kAnswers.begin(), kAnswers.begin() + static_cast<long>(given)}, "\n");
}

const char kEndedEarly[] = "macfix: standard input: ended before every question was answered\n";

std::vector<BatchCase> BatchCases() {
  std::vector<std::string> with_control_bytes = AnswersWith(0, "J\to\x1b");
  with_control_bytes[1] = std::string(130, 'M');
  return {
      {"BatchOption", kMacro, Joined(kAnswers, "\n"), true, 0, "", true, ""},
      {"NoTerminal", kMacro, Joined(kAnswers, "\n"), false, 0, "", true, ""},
      {"CrLfLines", kMacro, Joined(kAnswers, "\r\n"), true, 0, "", true, ""},
      // Tab and Esc are dropped ("Jo"); a long line is cut at 126.
      {"ControlBytesDroppedAndLinesCut", "FORENAME|SURN\r\n",
       Joined(with_control_bytes, "\n"), true, 0, "", false, "Jo|" + std::string(126, 'M') + "\r\n"},
      // The input ending early is an error and leaves the output empty.
      {"NoInput", kMacro, FirstAnswers(0), true, 1, kEndedEarly, false, ""},
      {"EndsAfterThreeAnswers", kMacro, FirstAnswers(3), true, 1, kEndedEarly, false, ""},
      {"EndsBeforeTheConfirmation", kMacro, FirstAnswers(kAnswers.size() - 1), true, 1,
       kEndedEarly, false, ""},
      // Rejected answers end quietly.
      {"Rejected", kMacro, Joined(AnswersWith(kAnswers.size() - 1, "no"), "\n"), true, 0, "",
       false, ""},
  };
}

void PrintTo(const BatchCase& c, std::ostream* out) { *out << c.name; }

class BatchRun : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchRun, DrawsNothingAndWritesTheOutput) {
  const BatchCase& c = GetParam();
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", c.macro);
  SessionOptions options;
  options.stdin_from_terminal = false;
  options.no_terminal = !c.batch_option;
  options.stdin_bytes = c.input;
  std::vector<std::string> argv = {ProgramPath("macfix")};
  if (c.batch_option) argv.push_back("--batch");
  PtySession s(dir.path(), argv, options);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), c.code) << s.Stderr();
  EXPECT_EQ(s.Stdout(), "");
  EXPECT_EQ(s.Stderr(), c.reason);
  EXPECT_EQ(s.bytes_received(), 0);  // nothing drawn
  if (c.same_as_typed) {
    static const std::string typed = TypedRun(kMacro);
    ASSERT_NE(typed, "");
    EXPECT_EQ(dir.Read("ZYMROUP.MAC"), typed);
  } else {
    EXPECT_EQ(dir.Read("ZYMROUP.MAC"), c.output);
  }
  EXPECT_EQ(dir.Read("ZYMRO.MAC"), c.macro);
  EXPECT_TRUE(s.SettingsRestored());
}

INSTANTIATE_TEST_SUITE_P(Batch, BatchRun, ::testing::ValuesIn(BatchCases()),
                         [](const auto& info) { return std::string(info.param.name); });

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

TEST(Batch, FonfixDoesItsWholeJobWithoutATerminal) {
  const std::string updated = "Heading\r\n{Gull Point}+++0123456789/rest\r\n{Harbor View}+++0123456789\r\n";
  const std::string old = "{Gull}+++{abc}==========\r\n{Old Mill}+++{qq}==========\r\n";
  std::string on_screen;
  {
    ScratchDir dir;
    dir.Write("ZYMRO1.FON", updated);
    dir.Write("ZYMRO.FON", old);
    PtySession s(dir.path(), {ProgramPath("fonfix")});
    ASSERT_TRUE(s.WaitForExit());
    ASSERT_EQ(s.exit_code(), 0);
    on_screen = dir.Read("ZYMROUP.FON");
  }
  // --batch, no terminal at all, and a terminal that cannot place the cursor
  // (which gets nothing at all).
  const struct {
    bool option;
    bool no_terminal;
    const char* term;
  } cases[] = {{true, false, "TERM=xterm"}, {false, true, "TERM=xterm"},
               {false, false, "TERM=dumb"}, {false, false, "TERM"}};
  for (const auto& c : cases) {
    ScratchDir dir;
    dir.Write("ZYMRO1.FON", updated);
    dir.Write("ZYMRO.FON", old);
    SessionOptions options;
    options.no_terminal = c.no_terminal;
    options.environment = {c.term};
    std::vector<std::string> argv = {ProgramPath("fonfix")};
    if (c.option) argv.push_back("--batch");
    PtySession s(dir.path(), argv, options);
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.exit_code(), 0);
    EXPECT_EQ(s.Stdout(), "");
    EXPECT_EQ(s.Stderr(), "");
    EXPECT_EQ(s.bytes_received(), 0);
    EXPECT_EQ(dir.Read("ZYMROUP.FON"), on_screen);
  }
}

}  // namespace
}  // namespace zymro::testing

namespace zymro::testing {
namespace {

// Like the standard tools, a --help or --version that could not be written is
// an error, with the reason on standard error.
TEST(Options, AFailedWriteOfHelpOrVersionIsAnError) {
  for (const char* program : {"macfix", "fonfix"}) {
    for (const char* option : {"--help", "--version"}) {
      ScratchDir dir;
      const std::string command = "'" + ProgramPath(program) + "' " + option + " >/dev/full 2>'" +
                                  dir.File("err") + "'";
      const int status = std::system(command.c_str());
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 1) << program << " " << option;
      EXPECT_EQ(dir.Read("err"),
                std::string(program) + ": write error: No space left on device\n")
          << program << " " << option;
    }
  }
}

}  // namespace
}  // namespace zymro::testing

namespace zymro::testing {
namespace {

std::string SourceFile(const std::string& name) {
  std::ifstream in(std::string(ZYMRO_SOURCE_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The README's first screen tells what the programs are for and how to start,
// and one table holds every option and exit code that --help names.
TEST(Readme, FirstScreenAndOneTableOfOptionsAndExitCodes) {
  const std::string readme = SourceFile("README.md");
  std::string first_screen;
  std::istringstream lines(readme);
  std::string line;
  std::vector<std::string> table_keys;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (number <= 25) first_screen += line + "\n";
    if (line.rfind("| ", 0) == 0) table_keys.push_back(line.substr(2, line.find(" |", 1) - 2));
  }
  for (const char* needed : {"macfix", "fonfix", "scripts/run-example.sh macfix", "scripts/test.sh",
                             "--batch", "ZYMROUP.MAC"})
    EXPECT_NE(first_screen.find(needed), std::string::npos) << needed;
  auto in_table = [&](const std::string& key) {
    return std::find(table_keys.begin(), table_keys.end(), key) != table_keys.end();
  };
  for (const char* key : {"`--batch`", "`--help`", "`--version`", "0", "1", "2", "3", "4", "5",
                          "101", "150-162", "201", "255", "130 (shell)"})
    EXPECT_TRUE(in_table(key)) << key;
  // Every exit code the help texts name has its row.
  for (const char* program : {"macfix", "fonfix"}) {
    ScratchDir dir;
    PtySession s(dir.path(), {ProgramPath(program), "--help"});
    ASSERT_TRUE(s.WaitForExit());
    const std::string help = s.Stdout();
    const std::string codes = help.substr(help.find("Exit codes:"));
    for (const char* code : {"0 ", "1 ", "2 ", "3 ", "4 ", "5 ", "101 ", "150-162 ", "201 ", "255 "}) {
      if (codes.find(std::string(" ") + code) == std::string::npos &&
          codes.find(std::string("\n") + code) == std::string::npos)
        continue;
      std::string key = code;
      key.pop_back();
      EXPECT_TRUE(in_table(key)) << program << " names exit code " << key;
    }
    for (const char* option : {"--batch", "--help", "--version"})
      EXPECT_NE(help.find(option), std::string::npos) << program << " " << option;
  }
}

}  // namespace
}  // namespace zymro::testing
