#include "run/run_end.h"

#include <gtest/gtest.h>

#include <string>

#include "run/run_control.h"

namespace zymro {
namespace {

TEST(RunEnd, ReportLineForm) {
  struct Case {
    int number;
    CallSite site;
    std::string line;
  } cases[] = {
      {2, {0x1A2C, 0x0012}, "Runtime error 002 at 1A2C:0012.\r\n"},
      {101, {0x0000, 0xFFFF}, "Runtime error 101 at 0000:FFFF.\r\n"},
      {255, {0xABCD, 0x00EF}, "Runtime error 255 at ABCD:00EF.\r\n"},
  };
  for (const Case& c : cases) {
    char out[40];
    int n = FormatRunTimeError(c.number, c.site, out);
    EXPECT_EQ(std::string(out, n), c.line);
  }
}

TEST(RunEndDeathTest, ExitCodes) {
  EXPECT_EXIT(EndProgram(0), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(EndProgram(255), ::testing::ExitedWithCode(255), "");
  SetProgramName("prog");
  NoteFailure("FILE.TXT", "No such file or directory");
  EXPECT_EXIT(EndWithRunTimeError(2, CallSite{1, 2}), ::testing::ExitedWithCode(2),
              "^prog: FILE.TXT: No such file or directory\n$");
  ClearFailureNote();
  EXPECT_EXIT(EndWithRunTimeError(101, CallSite{1, 2}), ::testing::ExitedWithCode(101), "^$");
  // A reason that names no file.
  NoteFailure("", "the current folder was removed");
  EXPECT_EXIT(EndWithRunTimeError(3, CallSite{1, 2}), ::testing::ExitedWithCode(3),
              "^prog: the current folder was removed\n$");
  ClearFailureNote();
}

// The warnings come after the reason, whichever way the run ends, except
// after the break key.
TEST(RunEndDeathTest, WarningsFollowTheReason) {
  SetProgramName("prog");
  NoteFailure("OUT.TXT", "in use by another run");
  NoteWarning("IN.TXT", "replaced during the run");
  EXPECT_EXIT(EndWithRunTimeError(5, CallSite{1, 2}), ::testing::ExitedWithCode(5),
              "^prog: OUT.TXT: in use by another run\nprog: IN.TXT: replaced during the run\n$");
  EXPECT_EXIT(EndWithReason(1), ::testing::ExitedWithCode(1),
              "^prog: OUT.TXT: in use by another run\nprog: IN.TXT: replaced during the run\n$");
  EXPECT_EXIT(EndProgram(0), ::testing::ExitedWithCode(0), "^prog: IN.TXT: replaced during the run\n$");
  EXPECT_EXIT(EndProgram(255), ::testing::ExitedWithCode(255), "^$");
  ClearFailureNote();
  ClearWarnings();
}

// A name found on disk or given on the command line reaches standard error
// with its control bytes escaped, in the reason and in the warnings alike.
TEST(RunEndDeathTest, OutsideTextInTheReasonsIsEscaped) {
  SetProgramName("prog");
  NoteFailure("zymro\x1b[2J.mac", "is the same file as \x9b" "x");
  NoteWarning("in\a", "replaced");
  EXPECT_EXIT(EndWithRunTimeError(5, CallSite{1, 2}), ::testing::ExitedWithCode(5),
              "^prog: zymro\\\\033\\[2J\\.mac: is the same file as \\\\x9bx\n"
              "prog: in\\\\007: replaced\n$");
  ClearFailureNote();
  ClearWarnings();
}

}  // namespace
}  // namespace zymro
