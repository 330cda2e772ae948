// Job control: a program started in the background says so, waits for the
// foreground and then runs as if started there; stops, bg and fg in any
// order leave the run going on, its screen drawn anew and the terminal at the
// end as found.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {

const char kMacro[] = "FORENAME SURN\r\nCITY STATE\r\n000-000-0000\r\n";
const char kOutput[] = "Jo Marsh\r\nEastbrook VT\r\n802-555-0143\r\n";

// Types the rest of the dialogue; the run ends as if it had never been a job.
void Finish(PtySession& s, const ScratchDir& dir) {
  s.Type(kTypedAnswersAfterFirst);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0);
  EXPECT_EQ(s.SttyG(), s.stty_before());
  EXPECT_TRUE(s.autowrap());
  EXPECT_EQ(dir.Read("ZYMROUP.MAC"), kOutput);
}

SessionOptions Job(bool background) {
  SessionOptions options;
  options.job_control = true;
  options.background = background;
  return options;
}

const char kWaiting[] = "macfix: waiting to be brought to the foreground\n";

TEST(JobControl, MacfixStartedInTheBackgroundSaysItWaitsForTheForeground) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", kMacro);
  PtySession s(dir.path(), {ProgramPath("macfix")}, Job(true));
  ASSERT_TRUE(s.WaitForJobStopped()) << "a background job stops before taking the terminal";
  s.Settle(100);
  EXPECT_EQ(s.bytes_received(), 0);
  EXPECT_EQ(s.SttyG(), s.stty_before());
  EXPECT_EQ(s.Stderr(), kWaiting) << "said before the wait";

  s.Foreground();
  ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
  s.Type("Jo\r");  // echoed and ended by Enter: the terminal is the program's
  ASSERT_TRUE(s.WaitForText("Enter Last name"));
  EXPECT_NE(s.Row(3).find("Jo"), std::string::npos);
  Finish(s, dir);
  EXPECT_EQ(s.Stderr(), kWaiting) << "said once";
}

TEST(JobControl, FonfixStartedInTheBackgroundDrawsItsScreenOnceInTheForeground) {
  ScratchDir dir, reference;
  for (const ScratchDir* d : {&dir, &reference}) {
    d->Write("ZYMRO1.FON", "{Board 1}+++0000000000\r\n{Board 2}+++0000000000\r\n");
    d->Write("ZYMRO.FON", "{Board 1}+++{1}==========\r\n");
  }
  {
    PtySession in_front(reference.path(), {ProgramPath("fonfix")});
    ASSERT_TRUE(in_front.WaitForExit());
  }
  PtySession s(dir.path(), {ProgramPath("fonfix")}, Job(true));
  ASSERT_TRUE(s.WaitForJobStopped());
  EXPECT_EQ(s.SttyG(), s.stty_before());
  s.Foreground();
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0);
  EXPECT_EQ(s.Stderr(), "fonfix: waiting to be brought to the foreground\n");
  EXPECT_NE(s.ScreenText().find("Processing ZYMRO.FON phone numbers"), std::string::npos);
  EXPECT_NE(s.ScreenText().find("100 %"), std::string::npos);
  EXPECT_EQ(s.SttyG(), s.stty_before());
  EXPECT_EQ(dir.Read("ZYMROUP.FON"), reference.Read("ZYMROUP.FON"));
}

// Steps a user takes from another terminal or the shell. kHardStop is
// kill -STOP, which no program can catch: the shell then puts its own
// settings back, and on fg the run must take the terminal again by itself.
enum Step { kStop, kHardStop, kBg, kFg };

class StopsInAnyOrder : public ::testing::TestWithParam<std::vector<Step>> {};

TEST_P(StopsInAnyOrder, TheDialogueGoesOnAndTheTerminalIsGivenBackAsFound) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", kMacro);
  PtySession s(dir.path(), {ProgramPath("macfix")}, Job(false));
  ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
  s.Type("Jo");
  ASSERT_TRUE(s.WaitForText("..Jo"));
  const std::string raw = s.SttyG();
  for (Step step : GetParam()) {
    switch (step) {
      case kStop:
        s.SignalJob(SIGTSTP);
        ASSERT_TRUE(s.WaitForJobStopped());
        s.Settle(50);
        EXPECT_EQ(s.SttyG(), s.stty_before()) << "stopped: the terminal is the user's";
        break;
      case kHardStop:
        s.SignalJob(SIGSTOP);
        ASSERT_TRUE(s.WaitForJobStopped());
        s.SetSettings(s.settings_before());
        ASSERT_EQ(s.SttyG(), s.stty_before());
        break;
      case kBg:
        s.Background();
        // In the background the run waits, stopped, for the terminal.
        ::usleep(100000);
        ASSERT_TRUE(s.WaitForJobStopped());
        EXPECT_EQ(s.SttyG(), s.stty_before());
        break;
      case kFg:
        s.ClearEmulatorScreen();
        s.Foreground();
        // Drawn again and the terminal taken again, before any key.
        ASSERT_TRUE(s.WaitForText("Enter Your First Name .."));
        EXPECT_NE(s.Row(3).find("..Jo"), std::string::npos);
        EXPECT_EQ(s.Cell(25, 3).foreground, 14);
        EXPECT_EQ(s.SttyG(), raw);
        break;
    }
  }
  s.Type("\r");
  Finish(s, dir);
}

INSTANTIATE_TEST_SUITE_P(Orders, StopsInAnyOrder,
                         ::testing::Values(std::vector<Step>{kStop, kFg},
                                           std::vector<Step>{kStop, kBg, kFg},
                                           std::vector<Step>{kStop, kBg, kStop, kBg, kFg},
                                           std::vector<Step>{kStop, kFg, kStop, kBg, kFg},
                                           std::vector<Step>{kStop, kBg, kBg, kFg},
                                           std::vector<Step>{kHardStop, kFg},
                                           std::vector<Step>{kHardStop, kBg, kFg},
                                           std::vector<Step>{kStop, kFg, kHardStop, kFg}));

}  // namespace
}  // namespace zymro::testing
