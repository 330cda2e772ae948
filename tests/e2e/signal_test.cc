// Signals at a prompt and during a pass: the terminal is given back exactly
// as it was (stty -g before and after, autowrap on), the process ends by the
// signal, and the inputs are untouched.
#include <gtest/gtest.h>

#include <signal.h>

#include <iterator>
#include <string>
#include <vector>

#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {

const char kMacro[] = "FORENAME SURN\r\nCITY STATE\r\n000-000-0000\r\n";
const char kAnswers[] = "Jo\rMarsh\rEastbrook\rVT\rD\r\r8025550143\r040588\ry\ry\r";

// A macro file large enough that its passes take a while.
std::string LargeMacro() {
  std::string line = "a fairly ordinary macro line with FORENAME and CITY in it, padded out\r\n";
  std::string text;
  text.reserve(line.size() * 400000);
  for (int i = 0; i < 400000; ++i) text += line;
  return text;
}

// Every catchable signal whose default action ends the process, besides the
// break key and the two the programs ignore (SIGPIPE, SIGXFSZ).
const int kEndingSignals[] = {SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                              SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,  SIGTRAP, SIGIO,
                              SIGSTKFLT, SIGPWR,  SIGABRT, SIGBUS,  SIGSEGV, SIGILL,
                              SIGFPE};

std::string SignalName(int signal_number) {
  if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX)
    return "RTMIN" + std::to_string(signal_number - SIGRTMIN);
  return sigabbrev_np(signal_number);
}

std::vector<int> AtAPromptSignals() {
  std::vector<int> all = {SIGINT};
  all.insert(all.end(), std::begin(kEndingSignals), std::end(kEndingSignals));
  all.push_back(SIGRTMIN);
  all.push_back(SIGRTMAX);
  return all;
}

// The sanitizers' own fault handlers would report the fault and exit; these
// tests are about the program's handlers.
SessionOptions WithoutSanitizerFaultHandlers() {
  SessionOptions options;
  options.environment = {
      "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"};
  return options;
}

class AtAPrompt : public ::testing::TestWithParam<int> {};

TEST_P(AtAPrompt, TheTerminalIsGivenBack) {
  const int signal_number = GetParam();
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", kMacro);
  PtySession s(dir.path(), {ProgramPath("macfix")}, WithoutSanitizerFaultHandlers());
  ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
  s.Type("Jo");
  ASSERT_TRUE(s.WaitForText("Jo"));
  if (signal_number == SIGINT)
    s.Type("\x03");
  else
    s.Signal(signal_number);
  ASSERT_TRUE(s.WaitForExit());
  if (signal_number == SIGINT) {
    EXPECT_EQ(s.exit_code(), 255);
    EXPECT_NE(s.ScreenText().find("Jo^C"), std::string::npos);
  } else {
    EXPECT_EQ(s.exit_signal(), signal_number);
  }
  EXPECT_EQ(s.SttyG(), s.stty_before());
  EXPECT_TRUE(s.SettingsRestored());
  EXPECT_TRUE(s.autowrap());
  EXPECT_EQ(s.Output().find("\033[?7l"), std::string::npos);
  EXPECT_EQ(dir.Read("ZYMRO.MAC"), kMacro);
  EXPECT_EQ(dir.Read("ZYMROUP.MAC"), "");
  EXPECT_EQ(s.Stdout(), "");
  EXPECT_EQ(s.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, AtAPrompt, ::testing::ValuesIn(AtAPromptSignals()),
                         [](const auto& info) { return SignalName(info.param); });

// No program can catch SIGKILL: nothing the shell cannot restore may be left
// behind, so autowrap is never switched off.
TEST(Kill, AfterSigkillAutowrapIsStillOn) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", kMacro);
  PtySession s(dir.path(), {ProgramPath("macfix")});
  ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
  s.Signal(SIGKILL);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_signal(), SIGKILL);
  EXPECT_TRUE(s.autowrap());
}

class DuringAPass : public ::testing::TestWithParam<int> {};

TEST_P(DuringAPass, TheTerminalIsGivenBack) {
  const int signal_number = GetParam();
  static const std::string large = LargeMacro();
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", large);
  PtySession s(dir.path(), {ProgramPath("macfix")}, WithoutSanitizerFaultHandlers());
  ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
  s.Type(kAnswers);
  ASSERT_TRUE(s.WaitForText("Processing ZYMRO.MAC", 10000));
  if (signal_number == SIGINT)
    s.Type("\x03");
  else
    s.Signal(signal_number);
  ASSERT_TRUE(s.WaitForExit(60000));
  if (signal_number == SIGINT) {
    EXPECT_EQ(s.exit_code(), 255);
    EXPECT_NE(s.ScreenText().find("^C"), std::string::npos);
  } else {
    EXPECT_EQ(s.exit_signal(), signal_number);
  }
  EXPECT_EQ(s.SttyG(), s.stty_before());
  EXPECT_TRUE(s.SettingsRestored());
  EXPECT_TRUE(s.autowrap());
  EXPECT_TRUE(dir.Read("ZYMRO.MAC") == large);
  EXPECT_LT(dir.Read("ZYMROUP.MAC").size(), large.size());
}

INSTANTIATE_TEST_SUITE_P(Signals, DuringAPass,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGUSR1,
                                           SIGALRM, SIGSEGV, SIGABRT),
                         [](const auto& info) { return SignalName(info.param); });

TEST(Stop, AStopFromElsewhereGivesTheTerminalBackAndTheDialogueGoesOn) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", kMacro);
  SessionOptions options;
  options.as_job = true;
  PtySession s(dir.path(), {ProgramPath("macfix")}, options);
  ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
  s.Type("Jo\r");
  ASSERT_TRUE(s.WaitForText("Enter Last name"));
  const std::string raw = s.SttyG();
  EXPECT_NE(raw, s.stty_before());

  s.Signal(SIGTSTP);
  s.Settle(200);
  EXPECT_EQ(s.SttyG(), s.stty_before()) << "stopped: the terminal is the user's again";

  s.ClearEmulatorScreen();
  s.Signal(SIGCONT);
  ASSERT_TRUE(s.WaitForText("Enter Your First Name"));  // drawn again from the model
  EXPECT_NE(s.Row(3).find("Jo"), std::string::npos);
  EXPECT_EQ(s.Cell(25, 3).foreground, 14);
  EXPECT_EQ(s.SttyG(), raw);

  s.Type("Marsh\rEastbrook\rVT\rD\r\r8025550143\r040588\ry\ry\r");
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0);
  EXPECT_EQ(s.SttyG(), s.stty_before());
  EXPECT_TRUE(s.autowrap());
  EXPECT_EQ(dir.Read("ZYMROUP.MAC"), "Jo Marsh\r\nEastbrook VT\r\n802-555-0143\r\n");
}

}  // namespace
}  // namespace zymro::testing
