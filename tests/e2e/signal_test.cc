// Signals at a prompt and during a pass: the terminal is given back exactly
// as it was (stty -g before and after, autowrap on), the process ends by the
// signal, and the inputs are untouched.
#include <gtest/gtest.h>

#include <signal.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {

const char kMacro[] = "FORENAME SURN\r\nCITY STATE\r\n000-000-0000\r\n";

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

// The sanitizers' own fault handlers would report the fault and exit; these
// tests are about the program's handlers.
SessionOptions WithoutSanitizerFaultHandlers() {
  SessionOptions options;
  options.environment = {
      "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"};
  return options;
}

// Where the run is when the signal comes.
struct Moment {
  const char* name;
  std::string macro;
  const char* keys;       // typed before the signal
  const char* shown;      // on the screen once the keys are taken
  int exit_ms;            // the time the program may take to end
  const char* break_echo; // what the break key leaves on the screen
  bool output_empty;      // nothing was written yet (else only a part)
};

const Moment& AtAPrompt() {
  static const Moment moment{"AtAPrompt", kMacro, "Jo", "Jo", 10000, "Jo^C", true};
  return moment;
}
const Moment& DuringAPass() {
  static const Moment moment{"DuringAPass", LargeMacro(), kTypedAnswers, "Processing ZYMRO.MAC",
                             60000, "^C", false};
  return moment;
}

struct SignalCase {
  const Moment* moment;
  int signal_number;
};

// At a prompt every signal that ends the run; during a pass a few of each
// kind (the break key, a request to end, a fault).
std::vector<SignalCase> SignalCases() {
  std::vector<SignalCase> cases = {{&AtAPrompt(), SIGINT}};
  for (int signal_number : kEndingSignals) cases.push_back({&AtAPrompt(), signal_number});
  cases.push_back({&AtAPrompt(), SIGRTMIN});
  cases.push_back({&AtAPrompt(), SIGRTMAX});
  for (int signal_number :
       {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGUSR1, SIGALRM, SIGSEGV, SIGABRT})
    cases.push_back({&DuringAPass(), signal_number});
  return cases;
}

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.moment->name << " " << SignalName(c.signal_number); }

class SignalEndsTheRun : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalEndsTheRun, TheTerminalIsGivenBack) {
  const Moment& moment = *GetParam().moment;
  const int signal_number = GetParam().signal_number;
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", moment.macro);
  PtySession s(dir.path(), {ProgramPath("macfix")}, WithoutSanitizerFaultHandlers());
  ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
  s.Type(moment.keys);
  ASSERT_TRUE(s.WaitForText(moment.shown, 10000));
  if (signal_number == SIGINT)
    s.Type("\x03");
  else
    s.Signal(signal_number);
  ASSERT_TRUE(s.WaitForExit(moment.exit_ms));
  if (signal_number == SIGINT) {
    EXPECT_EQ(s.exit_code(), 255);
    EXPECT_NE(s.ScreenText().find(moment.break_echo), std::string::npos);
  } else {
    EXPECT_EQ(s.exit_signal(), signal_number);
  }
  EXPECT_EQ(s.SttyG(), s.stty_before());
  EXPECT_TRUE(s.SettingsRestored());
  EXPECT_TRUE(s.autowrap());
  EXPECT_EQ(s.Output().find("\033[?7l"), std::string::npos);
  EXPECT_TRUE(dir.Read("ZYMRO.MAC") == moment.macro);
  if (moment.output_empty) {
    EXPECT_EQ(dir.Read("ZYMROUP.MAC"), "");
    EXPECT_EQ(s.Stdout(), "");
    EXPECT_EQ(s.Stderr(), "");
  } else {
    EXPECT_LT(dir.Read("ZYMROUP.MAC").size(), moment.macro.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalEndsTheRun, ::testing::ValuesIn(SignalCases()),
                         [](const auto& test) {
                           return std::string(test.param.moment->name) + "_" +
                                  SignalName(test.param.signal_number);
                         });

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

  s.Type(kTypedAnswersAfterFirst);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0);
  EXPECT_EQ(s.SttyG(), s.stty_before());
  EXPECT_TRUE(s.autowrap());
  EXPECT_EQ(dir.Read("ZYMROUP.MAC"), "Jo Marsh\r\nEastbrook VT\r\n802-555-0143\r\n");
}

}  // namespace
}  // namespace zymro::testing
