#include "run/run_control.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/support/test_support.h"

namespace zymro {
namespace {

using testing::ExitCodeOf;
using testing::TestRun;

// A terminal that marks on both standard streams where it was given back.
class MarkingTerminal final : public RunControl::HeldTerminal {
 public:
  void GiveBack() override {
    (void)!::write(STDOUT_FILENO, "<back>", 6);
    (void)!::write(STDERR_FILENO, "<back>", 6);
  }
};

// The terminal is given back before the first byte of the report line or
// the reasons, and once more as the process ends; after the break key
// nothing is said at all.
TEST(RunControl, EveryEndGivesTheTerminalBackBeforeItSaysAnything) {
  const struct {
    const char* name;
    std::function<void(const RunControl&)> end;
    int code;
    std::string out, err;
  } cases[] = {
      {"end", [](const RunControl& run) { run.EndProgram(0); }, 0, "<back><back>",
       "<back>prog: IN.TXT: replaced during the run\nprog: 3 lines written\n<back>"},
      {"break", [](const RunControl& run) { run.EndProgram(255); }, 255, "<back>", "<back>"},
      {"error", [](const RunControl& run) { run.EndWithRunTimeError(2, CallSite{0x1A2C, 0x12}); },
       2, "<back>Runtime error 002 at 1A2C:0012.\r\n<back>",
       "<back>prog: OUT.TXT: No such file or directory\n"
       "prog: IN.TXT: replaced during the run\n<back>"},
      {"reason", [](const RunControl& run) { run.EndWithReason(1); }, 1, "<back><back>",
       "<back>prog: OUT.TXT: No such file or directory\n"
       "prog: IN.TXT: replaced during the run\n<back>"},
  };
  SetProgramName("prog");
  SetVerbose(true);
  for (const auto& c : cases) {
    TestRun run;
    MarkingTerminal terminal;
    run.SetHeldTerminal(&terminal);
    NoteFailure("OUT.TXT", "No such file or directory");
    NoteWarning("IN.TXT", "replaced during the run");
    NoteSummary("3 lines written");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int code = ExitCodeOf([&] { c.end(run); });
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out) << c.name;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
    ClearFailureNote();
    ClearWarnings();
  }
  ClearSummary();
  SetVerbose(false);
  SetProgramName("");
}

int g_outer_checks = 0;
int g_inner_checks = 0;

// The file layer and the programs' own sequences reach the run through the
// run in force: the last one set, until it goes.
TEST(RunControl, TheRunInForceIsTheLastOneSetUntilItGoes) {
  g_outer_checks = g_inner_checks = 0;
  TestRun outer;
  outer.SetBreakFunction([] { ++g_outer_checks; });
  {
    TestRun inner;
    inner.SetBreakFunction([] { ++g_inner_checks; });
    CurrentRun().CheckBreak();
    EXPECT_EQ(ExitCodeOf([] { EndProgram(7); }), 7);
    EXPECT_EQ(&CurrentRun(), &inner);
  }
  CurrentRun().CheckBreak();
  EXPECT_EQ(g_inner_checks, 1);
  EXPECT_EQ(g_outer_checks, 1);
  EXPECT_EQ(&CurrentRun(), &outer);
}

}  // namespace
}  // namespace zymro
