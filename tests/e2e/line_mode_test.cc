// Terminals that cannot place the cursor (TERM unset, empty or "dumb"): the
// questions go out as plain lines, the answers are read in the terminal's own
// line editing, and not one escape sequence is sent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/fifo_helpers.h"
#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {

const char kMacro[] =
    "Hello FORENAME SURN from CITY STATE\r\n"
    "dial 000-000-0000 born 00-00-00 up C:\\ZYMRO\\x\r\n";

// A run on a pseudo-terminal left in its default settings (line editing and
// echo), keeping every byte the terminal received.
struct RawRun {
  std::string received;
  std::string out;
  std::string err;
  int code = -1;    // the exit code, -1 when ended by a signal
  int signal = 0;
  bool core_dumped = false;
  bool settings_restored = false;  // the terminal's modes are as before
};

// Reads what the program sends until it has been quiet for quiet_ms.
void Drain(int master, std::string& received, int quiet_ms) {
  for (;;) {
    struct pollfd ready = {master, POLLIN, 0};
    if (::poll(&ready, 1, quiet_ms) <= 0) return;
    char buffer[4096];
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return;
    received.append(buffer, static_cast<std::size_t>(n));
  }
}

// Keys typed once what the terminal received ends with the question.
struct Step {
  std::string question;
  std::string keys;
};

// Reads until the text shows in what was received after the offset seen,
// and moves seen past it; false after 5 seconds.
bool WaitFor(int master, std::string& received, std::size_t& seen, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    const std::size_t at = received.find(text, seen);
    if (at != std::string::npos) {
      seen = at + text.size();
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    struct pollfd ready = {master, POLLIN, 0};
    if (::poll(&ready, 1, 20) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    received.append(buffer, static_cast<std::size_t>(n));
  }
}

// environment: NAME=value sets, a bare NAME removes. After the typed steps
// the signal, if any, is sent.
RawRun RunOnRawTerminal(const ScratchDir& dir, const std::string& program,
                        const std::vector<std::string>& environment,
                        const std::vector<Step>& typed, int end_signal = 0) {
  RawRun run;
  int master = -1;
  const std::string out_path = dir.File(".out"), err_path = dir.File(".err");
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    // A run that SIGQUIT, SIGABRT or SIGSEGV ends dumps no core: the
    // system's handler of cores (apport, systemd-coredump) serves every
    // copy of the tests at once, under its own lock and with its own
    // delays, and could keep the run from ending in time. A limit of one
    // byte stops both kinds of dump: no core file fits it, and the kernel
    // hands no core to a handler program under it.
    struct rlimit core {};
    ::getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = core.rlim_max == 0 ? 0 : 1;
    if (::setrlimit(RLIMIT_CORE, &core) != 0) ::_exit(126);
    ::setenv("LC_ALL", "C.UTF-8", 1);  // a UTF-8 terminal, unless told otherwise
    for (const std::string& entry : environment) {
      if (entry.find('=') == std::string::npos)
        ::unsetenv(entry.c_str());
      else
        ::putenv(const_cast<char*>(entry.c_str()));
    }
    ::dup2(::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    ::dup2(::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    const std::string path = ProgramPath(program);
    ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  EXPECT_GT(pid, 0);
  struct termios before {};
  ::tcgetattr(master, &before);
  std::size_t seen = 0;
  for (const Step& step : typed) {
    EXPECT_TRUE(WaitFor(master, run.received, seen, step.question)) << step.question;
    if (::write(master, step.keys.data(), step.keys.size()) < 0) break;
    // A line's echo comes before the next question, which may end as this
    // one did. Enter (CR) is echoed as a line end; LF and the other control
    // keys are not echoed as typed.
    const std::size_t control = step.keys.find_first_of("\x1b\n\r");
    if (!step.keys.empty() && control == step.keys.size() - 1 && step.keys.back() == '\r') {
      const std::string echo = step.keys.substr(0, step.keys.size() - 1) + "\r\n";
      EXPECT_TRUE(WaitFor(master, run.received, seen, echo)) << echo;
    }
  }
  if (end_signal != 0) ::kill(pid, end_signal);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    Drain(master, run.received, 10);
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "the program did not end";
      break;
    }
  }
  Drain(master, run.received, 10);
  struct termios after {};
  ::tcgetattr(master, &after);
  run.settings_restored = after.c_lflag == before.c_lflag && after.c_iflag == before.c_iflag &&
                          after.c_oflag == before.c_oflag;
  ::close(master);
  if (WIFEXITED(status)) run.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.core_dumped = WIFSIGNALED(status) && WCOREDUMP(status);
  run.out = dir.Read(".out");
  run.err = dir.Read(".err");
  return run;
}

// The nine answers and the confirmation; the phone number is asked twice.
const std::vector<Step> kAnswers = {
    {"Name ..", "Jos\xc3\xa9\r"}, {"name.........", "Marsh\r"},
    {"City..............", "East, brook\r"}, {"State.............", "VT\r"},
    {"eg. C:\\ZYMRO\\ ", "D\r"}, {"eg. C:\\ZYMRO\\ ", "\r"},
    {"########## ", "802-555-0143\r"}, {"########## ", "8025550143\r"},
    {"###### ", "040588\r"}, {"Y/N..", "yes\r"}, {"Correct Y/n ", "y\r"}};

const char kTranscript[] =
    "                               MACFIX  v1.01\r\n"
    "\r\n"
    "Enter Your First Name ..Jos\xc3\xa9\r\n"
    "Enter Last name.........Marsh\r\n"
    "\r\n"
    "Enter City..............East, brook\r\n"
    "Enter State.............VT\r\n"
    "\r\n"
    "Default Direcotry is C:\\ZYMRO\\...........\r\n"
    "Enter Upload drive & path\\ eg. C:\\ZYMRO\\ D\r\n"
    "Enter Capture file drive & path\\ eg. C:\\ZYMRO\\ \r\n"
    "\r\n"
    "When entering Phone number and Birth date do not us separators\r\n"
    "Use format given.  It will cause problems other wise.\r\n"
    "Phone Number use this format ########## 802-555-0143\r\n"
    "Use format given.  It will cause problems other wise.\r\n"
    "Phone Number use this format ########## 8025550143\r\n"
    "Enter Birth Date ###### 040588\r\n"
    "\r\n"
    "Do you want Grapics  Y/N..yes\r\n"
    "\r\n"
    "Is this information Correct Y/n y\r\n";

std::string BatchOutput(const std::vector<Step>& answers) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", kMacro);
  SessionOptions options;
  options.stdin_from_terminal = false;
  for (const Step& answer : answers)
    options.stdin_bytes += answer.keys.substr(0, answer.keys.size() - 1) + "\n";
  PtySession s(dir.path(), {ProgramPath("macfix"), "--batch"}, options);
  EXPECT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0);
  return dir.Read("ZYMROUP.MAC");
}

TEST(LineMode, MacfixAsksInPlainLines) {
  const std::string expected = BatchOutput(kAnswers);
  ASSERT_NE(expected.find("Jos\x82 Marsh from East brook VT"), std::string::npos) << expected;
  for (const char* term : {"TERM=dumb", "TERM", "TERM="}) {
    ScratchDir dir;
    dir.Write("ZYMRO.MAC", kMacro);
    const RawRun run = RunOnRawTerminal(dir, "macfix", {term}, kAnswers);
    EXPECT_EQ(run.code, 0) << term << " " << run.err;
    EXPECT_EQ(run.received.find('\x1b'), std::string::npos) << term;
    EXPECT_EQ(run.received, kTranscript) << term;
    EXPECT_EQ(run.out, "") << term;
    EXPECT_EQ(run.err, "") << term;
    EXPECT_EQ(dir.Read("ZYMROUP.MAC"), expected) << term;
    EXPECT_TRUE(run.settings_restored) << term;
  }
}

// Line mode reads an answer as the screen does: the keys the terminal's line
// editing let through as sequences are taken out whole, and a line ends at
// CR, LF or a CR LF pair alike, so that each run writes what the same
// answers give a batch run.
TEST(LineMode, TheLinesReadWhatTheScreenReads) {
  auto with_ends = [](const std::string& end) {
    std::string all;
    for (const Step& answer : kAnswers) all += answer.keys.substr(0, answer.keys.size() - 1) + end;
    return all;
  };
  std::vector<Step> with_up = kAnswers;
  with_up[0].keys = "Jo\x1b[Ahn\r";
  std::vector<Step> with_osc = kAnswers;
  with_osc[0].keys = "Jo\xc2\x9d" "0;t\xc2\x9chn\r";
  std::vector<Step> with_dcs = kAnswers;
  with_dcs[0].keys = "Jo\xc2\x90" "abc\r";
  std::vector<Step> answered_jo = kAnswers;
  answered_jo[0].keys = "Jo\r";
  std::vector<Step> with_invalid = kAnswers;
  with_invalid[0].keys = "Jo\xc3\xa9\xffhn\r";
  std::vector<Step> with_malformed = kAnswers;
  with_malformed[0].keys = "Jo\xc0\xaf\xed\xa0\x80\xe2\x82hn\r";
  std::vector<Step> answered_accented = kAnswers;
  answered_accented[0].keys = "Jo\xc3\xa9hn\r";
  std::vector<Step> as_answered = kAnswers;
  as_answered[0].keys = "John\r";
  std::vector<Step> rejected = kAnswers;
  rejected.back().keys = "\x1b[An\r";
  std::vector<Step> typed_with_lf;
  for (const Step& answer : kAnswers)
    typed_with_lf.push_back({answer.question, answer.keys.substr(0, answer.keys.size() - 1) + "\n"});
  struct Case {
    const char* what;
    std::vector<Step> typed;
    std::string expected;  // the file
    std::string shown = "";  // in what the terminal received
  } cases[] = {
      {"an arrow within an answer", with_up, BatchOutput(as_answered)},
      {"an arrow before the confirmation", rejected, ""},
      {"an 8-bit OSC to ST within an answer", with_osc, BatchOutput(as_answered)},
      // Bytes that are not UTF-8 are dropped, as on the screen.
      {"an invalid byte after an accented letter", with_invalid, BatchOutput(answered_accented)},
      {"overlong, surrogate and cut-short forms", with_malformed, BatchOutput(as_answered)},
      {"an 8-bit DCS that Enter ends", with_dcs, BatchOutput(answered_jo)},
      {"a paste with CR LF line ends", {{"Name ..", with_ends("\r\n")}}, BatchOutput(kAnswers)},
      {"a paste with CR line ends", {{"Name ..", with_ends("\r")}}, BatchOutput(kAnswers)},
      {"a paste with LF line ends", {{"Name ..", with_ends("\n")}}, BatchOutput(kAnswers)},
      // The terminal echoes LF as "^M", which is wiped.
      {"each answer ended by LF", typed_with_lf, BatchOutput(kAnswers), "Name ..Jos\xc3\xa9^M\b\b  \r\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("ZYMRO.MAC", kMacro);
    const RawRun run = RunOnRawTerminal(dir, "macfix", {"TERM=dumb"}, c.typed);
    EXPECT_EQ(run.code, 0) << c.what << ": " << run.err;
    EXPECT_EQ(dir.Read("ZYMROUP.MAC"), c.expected) << c.what;
    EXPECT_NE(run.received.find(c.shown), std::string::npos)
        << c.what << ": " << ::testing::PrintToString(run.received);
    EXPECT_TRUE(run.settings_restored) << c.what;
  }
}

// Every way a line run ends gives the settings back (line editing, echo and
// UTF-8 were switched on for the answers) and leaves the terminal on a fresh
// row: the break key, the end of input, every signal that ends the process,
// the answers rejected.
// A Latin-1 terminal edits an answer in its own bytes, an erase taking one
// (0xBD, a continuation byte in UTF-8, too), and the answers are stored in
// code page 437.
TEST(LineMode, ALatin1TerminalEditsAndAnswersInItsBytes) {
  const TestLocale locale = LocaleOf("ISO-8859-1");
  if (locale.environment.empty()) GTEST_SKIP() << locale.problem;
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", kMacro);
  std::vector<std::string> environment = locale.environment;
  environment.push_back("TERM=dumb");
  std::vector<Step> answers = kAnswers;
  answers[0] = {"Name ..", "Zo\xbd\x7f"};
  answers[1] = {"name.........", "M\xfcller\r"};
  answers.insert(answers.begin() + 1, {"", "\xeb\r"});
  const RawRun run = RunOnRawTerminal(dir, "macfix", environment, answers);
  EXPECT_EQ(run.code, 0) << run.err;
  const std::string out = dir.Read("ZYMROUP.MAC");
  EXPECT_EQ(out.substr(0, out.find('\r')), "Hello Zo\x89 M\x81ller from East brook VT");
  EXPECT_TRUE(run.settings_restored);
}

TEST(LineMode, TheEndsOfALineRun) {
  struct Case {
    std::string name;
    std::vector<Step> typed;
    int code;
    std::string err;
    std::string received_end;  // the last bytes the terminal received
    int end_signal = 0;
  };
  std::vector<Case> cases = {
      {"Ctrl-C at a question", {{"Name ..", "Jo"}, {"Jo", "\x03"}}, 255, "", "Jo^C\r\n"},
      // Sent as a sequence, Ctrl-C raises no signal: the line editing holds it
      // until Enter hands the line over, and the run breaks then.
      {"kitty's Ctrl-C, at Enter", {{"Name ..", "Jo\x1b[99;69u\r"}}, 255, "", "\r\n^C\r\n"},
      {"modifyOtherKeys Ctrl-C, at Enter", {{"Name ..", "Jo\x1b[27;5;99~\r"}}, 255, "", "\r\n^C\r\n"},
      {"end of input at a question", {{"Name ..", "Jo\r"}, {"name.........", "\x04"}}, 1,
       "macfix: the terminal: ended before every question was answered\n",
       "Enter Last name.........\r\n"},
      {"answers rejected",
       {{"Name ..", "Jo\r"}, {"name.........", "M\r"}, {"City..............", "C\r"},
        {"State.............", "S\r"}, {"eg. C:\\ZYMRO\\ ", "\r"}, {"eg. C:\\ZYMRO\\ ", "\r"},
        {"########## ", "8025550143\r"}, {"###### ", "040588\r"}, {"Y/N..", "n\r"},
        {"Correct Y/n ", "n\r"}},
       0, "", "Correct Y/n n\r\n"},
  };
  // The ending signals: requests to end, limits, timers and faults alike.
  for (int signal_number :
       {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGABRT, SIGSEGV})
    cases.push_back({std::string(sigabbrev_np(signal_number)) + " at a question",
                     {{"Name ..", "Jo"}, {"Jo", ""}}, -1, "", "Name ..Jo\r\n", signal_number});
  // Cores allowed as far as the system lets, as on a developer's machine:
  // the runs still dump none (see RunOnRawTerminal).
  struct rlimit core_before {};
  ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core_before), 0);
  struct rlimit core_allowed = core_before;
  core_allowed.rlim_cur = core_allowed.rlim_max;
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &core_allowed), 0);
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("ZYMRO.MAC", kMacro);
    // The sanitizers' own fault handlers would end the run their own way.
    const RawRun run = RunOnRawTerminal(
        dir, "macfix",
        {"TERM=dumb", "ASAN_OPTIONS=handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigfpe=0"},
        c.typed, c.end_signal);
    EXPECT_EQ(run.code, c.code) << c.name;
    EXPECT_EQ(run.signal, c.end_signal) << c.name;
    EXPECT_TRUE(run.settings_restored) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(run.received.find('\x1b'), std::string::npos) << c.name;
    EXPECT_TRUE(run.received.ends_with(c.received_end)) << c.name << ": " << ::testing::PrintToString(run.received);
    EXPECT_EQ(dir.Read("ZYMROUP.MAC"), "") << c.name;
    EXPECT_FALSE(run.core_dumped) << c.name;
  }
  ::setrlimit(RLIMIT_CORE, &core_before);
}

// Stopped, a line run gives the terminal's settings back; continued, it takes
// them again and asks its question anew on a row of its own.
TEST(LineMode, AStopGivesTheSettingsBackAndTheQuestionIsAskedAgain) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", kMacro);
  SessionOptions options;
  options.environment = {"TERM=dumb"};
  options.as_job = true;
  PtySession s(dir.path(), {ProgramPath("macfix")}, options);
  ASSERT_TRUE(s.WaitForText("Enter Your First Name .."));
  s.Settle(50);
  const std::string held = s.SttyG();
  ASSERT_NE(held, s.stty_before()) << "line mode switches UTF-8 input on";
  s.Signal(SIGTSTP);
  s.Settle(200);
  EXPECT_EQ(s.SttyG(), s.stty_before());
  s.Signal(SIGCONT);
  ASSERT_TRUE(s.WaitUntil([&] {
    const std::string& out = s.Output();
    return out.ends_with("Enter Your First Name ..") &&
           out.find("Enter Your First Name ..") != out.rfind("Enter Your First Name ..");
  }));
  EXPECT_NE(s.Output().find("Enter Your First Name ..\r\nEnter Your First Name .."),
            std::string::npos)
      << ::testing::PrintToString(s.Output());
  EXPECT_EQ(s.SttyG(), held);
  s.Type(kTypedAnswers);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0);
  EXPECT_EQ(s.SttyG(), s.stty_before());
  const std::string hello = std::string("Hello ") + SampleAnswerOf("FirstName").kept + " " +
                            SampleAnswerOf("LastName").kept + " from " + SampleAnswerOf("City").kept +
                            " " + SampleAnswerOf("State").kept;
  EXPECT_NE(dir.Read("ZYMROUP.MAC").find(hello), std::string::npos);
}

// Ctrl-C is the break key of a line run wherever the run stands, as on the
// screen: at a question whatever `stty intr` says, in the wait for a FIFO
// before the first question, and in the pass over an input that never ends.
// Each ends with "^C" on a row of its own, exit code 255 and the settings
// (the interrupt character too) given back.
TEST(LineMode, CtrlCBreaksTheRunWhereverItStands) {
  enum class Block { kNone, kFifoNobodyOpens, kFifoWriterStaysOpen, kDevZero };
  struct Case {
    const char* label;
    Block block;
    const char* file;  // the file made to block
    std::vector<std::pair<int, unsigned char>> control_characters;
  };
  const std::vector<Case> cases = {
      {"intr ^X, at a question", Block::kNone, "", {{VINTR, 0x18}}},
      {"intr disabled, at a question", Block::kNone, "", {{VINTR, _POSIX_VDISABLE}}},
      {"input FIFO nobody opens", Block::kFifoNobodyOpens, "ZYMRO.MAC", {}},
      {"output FIFO nobody opens", Block::kFifoNobodyOpens, "ZYMROUP.MAC", {}},
      {"pass over an input FIFO whose writer stays open", Block::kFifoWriterStaysOpen,
       "ZYMRO.MAC", {}},
      {"pass over a link to /dev/zero", Block::kDevZero, "ZYMRO.MAC", {}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("ZYMRO.MAC", kMacro);
    const std::string path = dir.File(c.file);
    if (c.block != Block::kNone) ::unlink(path.c_str());
    if (c.block == Block::kFifoNobodyOpens || c.block == Block::kFifoWriterStaysOpen) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << c.label;
    }
    if (c.block == Block::kDevZero) {
      ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0) << c.label;
    }
    SessionOptions options;
    options.environment = {"TERM=dumb"};
    options.control_characters = c.control_characters;
    PtySession s(dir.path(), {ProgramPath("macfix")}, options);
    int writer = -1;
    if (c.block == Block::kFifoNobodyOpens) {
      ASSERT_TRUE(WaitUntilWaitingOnFifo(s.pid())) << c.label;
    } else {
      if (c.block == Block::kFifoWriterStaysOpen) {
        writer = OpenFifoWriter(path);
        ASSERT_GE(writer, 0) << c.label;
      }
      ASSERT_TRUE(s.WaitForText("Enter Your First Name ..")) << c.label;
      if (c.block == Block::kNone) {
        s.Type("Jo");
        ASSERT_TRUE(s.WaitForText("..Jo")) << c.label;
      } else {
        s.Type(kTypedAnswers);
        ASSERT_TRUE(s.WaitForText("Correct Y/n ")) << c.label;
      }
    }
    s.Settle(100);  // well inside the wait, the read or the pass
    ASSERT_FALSE(s.exited()) << c.label;
    s.Type("\x03");
    EXPECT_TRUE(s.WaitForExit(2000)) << c.label << ": the break key did not end the run";
    if (writer >= 0) ::close(writer);
    EXPECT_EQ(s.exit_code(), 255) << c.label;
    EXPECT_NE(s.ScreenText().find("^C"), std::string::npos) << c.label << "\n" << s.ScreenText();
    EXPECT_EQ(s.cursor_column(), 1) << c.label;
    EXPECT_EQ(s.Output().find('\x1b'), std::string::npos) << c.label;
    EXPECT_EQ(s.Stdout(), "") << c.label;
    EXPECT_EQ(s.Stderr(), "") << c.label;
    EXPECT_TRUE(s.SettingsRestored()) << c.label;
    if (std::string(c.file) != "ZYMRO.MAC") {
      EXPECT_EQ(dir.Read("ZYMRO.MAC"), kMacro) << c.label;
    }
    if (std::string(c.file) != "ZYMROUP.MAC" && dir.Exists("ZYMROUP.MAC")) {
      EXPECT_EQ(dir.Read("ZYMROUP.MAC"), "") << c.label;
    }
  }
}

// A batch run is a filter: Ctrl-C ends it by the signal, as the shell expects.
TEST(LineMode, CtrlCEndsABatchRunByTheSignal) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", kMacro);
  PtySession s(dir.path(), {ProgramPath("macfix"), "--batch"});
  s.Type("Jo\n");
  // A key typed before the program has taken the terminal as its own reaches
  // nobody: press it until the program is gone.
  for (int i = 0; i < 50 && !s.WaitForExit(200); ++i) s.Type("\x03");
  ASSERT_TRUE(s.exited());
  EXPECT_EQ(s.exit_signal(), SIGINT);
  EXPECT_EQ(dir.Read("ZYMROUP.MAC"), "");
}

}  // namespace
}  // namespace zymro::testing
