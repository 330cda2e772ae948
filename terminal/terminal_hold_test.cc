#include "terminal/terminal_hold.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace zymro {
namespace {

// A pseudo-terminal whose far end the test reads; the near end is held.
class TerminalHoldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    ASSERT_EQ(::tcgetattr(slave_, &saved_), 0);
    raw_ = saved_;
    ::cfmakeraw(&raw_);
  }
  void TearDown() override {
    ReleaseTerminal();
    ::close(slave_);
    ::close(master_);
  }

  bool IsRaw() const {
    struct termios now;
    return ::tcgetattr(slave_, &now) == 0 && (now.c_lflag & (ICANON | ECHO)) == 0;
  }
  bool IsSaved() const {
    struct termios now;
    return ::tcgetattr(slave_, &now) == 0 && now.c_lflag == saved_.c_lflag &&
           now.c_iflag == saved_.c_iflag && now.c_oflag == saved_.c_oflag;
  }
  std::string Received() {
    std::string got;
    for (;;) {
      struct pollfd ready = {master_, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) return got;
      char buffer[256];
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return got;
      got.append(buffer, static_cast<std::size_t>(n));
    }
  }

  int master_ = -1;
  int slave_ = -1;
  struct termios saved_ {};
  struct termios raw_ {};
};

TEST_F(TerminalHoldTest, GivesTheSettingsBackOnAFreshRowAndTheSignalsAsFound) {
  struct sigaction before;
  ASSERT_EQ(::sigaction(SIGUSR1, nullptr, &before), 0);
  ASSERT_EQ(HoldTerminal(slave_, saved_, raw_, "\r\n", "prog"), 0);
  EXPECT_TRUE(IsRaw());
  NoteTerminalShows(false, false);  // a coloured row left open
  ReleaseTerminal();
  ReleaseTerminal();  // a second time does nothing
  EXPECT_EQ(Received(), "\033[0m\r\n");
  EXPECT_TRUE(IsSaved());
  struct sigaction after;
  ASSERT_EQ(::sigaction(SIGUSR1, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);

  // A row ended and the colour plain: nothing more is sent.
  ASSERT_EQ(HoldTerminal(slave_, saved_, raw_, "\n", "prog"), 0);
  NoteTerminalShows(true, true);
  ReleaseTerminal();
  EXPECT_EQ(Received(), "");
}

// The handlers set their flags and write to the wake pipe, so that a read
// waiting on the terminal and the pipe wakes at once.
TEST_F(TerminalHoldTest, SignalsWakeTheWaitAndAContinueTakesTheTerminalAgain) {
  ASSERT_EQ(HoldTerminal(slave_, saved_, raw_, "\r\n", "prog"), 0);
  ASSERT_GE(WakeFd(), 0);
  ClearWakes();
  TakeRedraw();
  EXPECT_EQ(RetakeTerminal(), 0) << "held and not continued: nothing to do";

  struct pollfd ready = {WakeFd(), POLLIN, 0};
  EXPECT_EQ(::poll(&ready, 1, 0), 0);
  ::raise(SIGINT);
  EXPECT_EQ(::poll(&ready, 1, 0), 1);
  ClearWakes();
  EXPECT_EQ(::poll(&ready, 1, 0), 0);
  EXPECT_TRUE(BreakPending());
  EXPECT_TRUE(TakeBreakSignal());
  EXPECT_FALSE(TakeBreakSignal());

  ::raise(SIGWINCH);
  EXPECT_EQ(::poll(&ready, 1, 0), 1);
  EXPECT_TRUE(TakeRedraw());
  EXPECT_FALSE(TakeRedraw());

  // Stopped by SIGSTOP, the shell put its own settings back; the continue
  // has the run take the terminal again and draw anew.
  ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &saved_), 0);
  ::raise(SIGCONT);
  EXPECT_EQ(::poll(&ready, 1, 0), 1);
  EXPECT_EQ(RetakeTerminal(), 1);
  EXPECT_TRUE(IsRaw());
  EXPECT_TRUE(TakeRedraw());
  EXPECT_EQ(RetakeTerminal(), 0);
  ClearWakes();
}

TEST_F(TerminalHoldTest, AnEndingSignalGivesTheTerminalBackAndEndsTheProcessByIt) {
  for (int signal_number : {SIGTERM, SIGUSR2, SIGXCPU, SIGSEGV}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (HoldTerminal(slave_, saved_, raw_, "\r\n", "prog") != 0) ::_exit(2);
      NoteTerminalShows(false, true);
      ::raise(signal_number);
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << signal_number;
    EXPECT_TRUE(IsSaved()) << signal_number;
    EXPECT_EQ(Received(), "\r\n") << signal_number;
  }
}

// The terminal's output held up (a slow link, or stopped as here) while the
// run gives it back at its end: the write of the bytes that close the row
// and the colour waits, and a signal that ends the process then still
// leaves the settings as found, and the bytes sent once output goes on.
TEST_F(TerminalHoldTest, ASignalWhileTheTerminalIsGivenBackStillGivesItBack) {
  const struct {
    bool at_row_start;
    bool plain_colour;
    const char* sent;
  } shows[] = {{false, true, "\r\n"}, {true, false, "\033[0m"}, {false, false, "\033[0m\r\n"}};
  for (const auto& show : shows) {
    for (int signal_number : {SIGTERM, SIGQUIT, SIGHUP}) {
      const std::string label =
          std::to_string(std::string(show.sent).size()) + " bytes, signal " + std::to_string(signal_number);
      int ready[2];
      ASSERT_EQ(::pipe(ready), 0);
      ASSERT_EQ(::tcflow(slave_, TCOOFF), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        if (HoldTerminal(slave_, saved_, raw_, "\r\n", "prog") != 0) ::_exit(2);
        NoteTerminalShows(show.at_row_start, show.plain_colour);
        (void)!::write(ready[1], "", 1);
        ReleaseTerminal();  // waits in its write while output is held up
        ::_exit(3);
      }
      char byte;
      ASSERT_EQ(::read(ready[0], &byte, 1), 1);
      ::close(ready[0]);
      ::close(ready[1]);
      ::usleep(100 * 1000);  // into the write, which waits
      ::kill(child, signal_number);
      ::usleep(50 * 1000);
      ASSERT_EQ(::tcflow(slave_, TCOON), 0);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << label;
      EXPECT_TRUE(IsSaved()) << label;
      EXPECT_EQ(Received(), show.sent) << label;
      ::tcsetattr(slave_, TCSANOW, &saved_);
    }
  }
}

// The terminal's output held up for good when a signal ends the process:
// stopped by flow control, or a reader that no longer reads has let the
// terminal's buffer fill. The handler does not wait on it: the process ends
// by the signal at once, with the settings as found.
TEST_F(TerminalHoldTest, ASignalEndsTheProcessEvenWhileTheOutputIsHeldUpForGood) {
  enum class Hold { kFlowStopped, kBufferFull };
  const struct {
    Hold hold;
    int signal_number;
  } cases[] = {{Hold::kFlowStopped, SIGTERM}, {Hold::kFlowStopped, SIGHUP},
               {Hold::kBufferFull, SIGTERM},  {Hold::kBufferFull, SIGXCPU}};
  for (const auto& c : cases) {
    const std::string label = std::string(c.hold == Hold::kFlowStopped ? "flow stopped" : "buffer full") +
                              ", signal " + std::to_string(c.signal_number);
    if (c.hold == Hold::kFlowStopped) {
      ASSERT_EQ(::tcflow(slave_, TCOOFF), 0);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (HoldTerminal(slave_, saved_, raw_, "\r\n", "prog") != 0) ::_exit(2);
      if (c.hold == Hold::kBufferFull) {
        const int flags = ::fcntl(slave_, F_GETFL);
        ::fcntl(slave_, F_SETFL, flags | O_NONBLOCK);
        const std::string block(4096, 'x');
        while (::write(slave_, block.data(), block.size()) > 0) {
        }
        ::fcntl(slave_, F_SETFL, flags);
      }
      NoteTerminalShows(false, false);
      ::raise(c.signal_number);
      ::_exit(3);
    }
    int status = 0;
    pid_t ended = 0;
    for (int waited_ms = 0; ended == 0 && waited_ms < 10000; waited_ms += 10) {
      ended = ::waitpid(child, &status, WNOHANG);
      if (ended == 0) ::usleep(10 * 1000);
    }
    if (ended == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
    }
    EXPECT_EQ(ended, child) << label << ": still waiting on the terminal's output";
    EXPECT_TRUE(ended == child && WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << label;
    EXPECT_TRUE(IsSaved()) << label;
    if (c.hold == Hold::kFlowStopped) {
      ASSERT_EQ(::tcflow(slave_, TCOON), 0);
    }
    Received();
    ::tcsetattr(slave_, TCSANOW, &saved_);
  }
}

}  // namespace
}  // namespace zymro
