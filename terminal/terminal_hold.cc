#include "terminal/terminal_hold.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "base/write_all.h"

namespace zymro {
namespace {

// ---- State the signal handlers share --------------------------------------
// The handlers do only async-signal-safe work: set a flag, write to the wake
// pipe, tcsetattr, write a prepared byte string, and re-raise.

volatile sig_atomic_t g_break = 0;
volatile sig_atomic_t g_redraw = 0;
volatile sig_atomic_t g_continued = 0;  // a SIGCONT came since the last take
volatile sig_atomic_t g_held = 0;       // the run means to hold the terminal
volatile sig_atomic_t g_taken = 0;      // the held settings are set
// The bytes that end a colour and a row left open have been sent in the
// give-back under way.
volatile sig_atomic_t g_reset_sent = 0;
// The terminal's cursor is known to be at the start of a row, and its colour
// the default, after the last complete write.
volatile sig_atomic_t g_at_row_start = 1;
volatile sig_atomic_t g_plain_colour = 1;
// Bytes that were waiting when the terminal was last taken, not yet read.
volatile sig_atomic_t g_typed_ahead = 0;
int g_fd = -1;
struct termios g_saved;
struct termios g_held_settings;
char g_fresh_row[4] = {};
int g_fresh_row_length = 0;
const char* g_program_name = "";
bool g_said_waiting = false;
int g_wake[2] = {-1, -1};  // the pipe's read and write ends

// The signals whose default action ends the process and that give the
// terminal back first. SIGPIPE and SIGXFSZ are left alone here: the program
// ignores them so that the write fails and is reported instead. SIGINT is
// the break key.
const int kEndingSignals[] = {
    SIGHUP,  SIGQUIT, SIGTERM, SIGUSR1,   SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF,
    SIGSYS,  SIGTRAP, SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
    // The faults: handled on the alternate stack, since a fault may come
    // from a stack that has run out.
    SIGSEGV, SIGBUS,  SIGILL,  SIGFPE,    SIGABRT,
};
constexpr int kMaxSignal = 65;
struct sigaction g_previous[kMaxSignal];  // the actions found
bool g_replaced[kMaxSignal] = {};

alignas(16) char g_alternate_stack[64 * 1024];

void Wake() {
  if (g_wake[1] < 0) return;
  const char byte = 0;
  // A full pipe wakes the reader already.
  (void)!::write(g_wake[1], &byte, 1);
}

void BlockTtou(sigset_t& previous) {
  sigset_t ttou;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &previous);
}

// Sets the terminal's settings, going on after interruptions. The caller
// blocks SIGTTOU, so that this works from the background as well.
int SetSettings(const struct termios& settings, int when) {
  for (;;) {
    if (::tcsetattr(g_fd, when, &settings) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// How long a signal handler waits for the terminal to take the bytes that
// end a colour and a row: output held up for longer (stopped by flow
// control, a reader that has stopped reading) must not keep a process that
// is to stop or end from doing so.
constexpr int kHandlerWriteMs = 500;

long long MonotonicMs() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Writes what the terminal takes within kHandlerWriteMs, never waiting
// longer: the file is made non-blocking for the writes and put back as it
// was. Async-signal-safe.
void WriteWithinBound(const char* bytes, int length) {
  const int flags = ::fcntl(g_fd, F_GETFL);
  if (flags < 0) return;
  if ((flags & O_NONBLOCK) == 0) ::fcntl(g_fd, F_SETFL, flags | O_NONBLOCK);
  const long long deadline = MonotonicMs() + kHandlerWriteMs;
  while (length > 0) {
    const ssize_t written = ::write(g_fd, bytes, static_cast<std::size_t>(length));
    if (written > 0) {
      bytes += written;
      length -= static_cast<int>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) break;
    const long long left = deadline - MonotonicMs();
    if (left <= 0) break;
    struct pollfd writable = {g_fd, POLLOUT, 0};
    (void)::poll(&writable, 1, static_cast<int>(left));
  }
  if ((flags & O_NONBLOCK) == 0) ::fcntl(g_fd, F_SETFL, flags);
}

// The terminal stays marked taken until its settings are back: a signal
// that ends the process at any instant of a give-back (a write that waits
// on a terminal whose output is held up, say) gives it back again from its
// handler, sending the bytes only when they have not been sent yet.
// From a handler (in_handler) nothing waits on the terminal's output: the
// bytes go out as far as the terminal takes them within a bound, and the
// settings are set at once rather than once the output has drained. With
// SIGTTOU blocked throughout, a process in the background where the terminal
// stops background writers (stty tostop) is not stopped halfway.
void GiveBack(bool in_handler) {
  if (!g_taken) return;
  sigset_t previous;
  BlockTtou(previous);
  if (!g_reset_sent) {
    char bytes[8];
    int length = 0;
    if (!g_plain_colour) {
      // NOLINTNEXTLINE(bugprone-not-null-terminated-result): counted bytes, never a C string
      std::memcpy(bytes, "\033[0m", 4);
      length = 4;
    }
    // Whatever comes next starts on a fresh row below what was shown.
    if (!g_at_row_start) {
      std::memcpy(bytes + length, g_fresh_row, static_cast<std::size_t>(g_fresh_row_length));
      length += g_fresh_row_length;
    }
    if (length > 0) {
      if (in_handler)
        WriteWithinBound(bytes, length);
      else
        WriteAll(g_fd, bytes, length);
    }
    g_reset_sent = 1;
  }
  g_at_row_start = 1;
  g_plain_colour = 1;
  SetSettings(g_saved, in_handler ? TCSANOW : TCSADRAIN);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  g_taken = 0;
  g_reset_sent = 0;
}

// Says once on standard error that the run waits for the foreground, when it
// is about to: a run started from a script under a command that gives it a
// process group of its own would otherwise sit stopped without a word.
void SayWaitingOnce() {
  if (g_said_waiting) return;
  const pid_t foreground = ::tcgetpgrp(g_fd);
  if (foreground <= 0 || foreground == ::getpgrp()) return;
  g_said_waiting = true;
  char message[128];
  int length = 0;
  for (const char* name = g_program_name; *name != '\0' && length < 64; ++name)
    message[length++] = *name;
  static const char kWaiting[] = ": waiting to be brought to the foreground\n";
  std::memcpy(message + length, kWaiting, sizeof kWaiting - 1);
  length += static_cast<int>(sizeof kWaiting - 1);
  // With SIGTTOU blocked the line goes out even where the terminal stops
  // background writers (stty tostop).
  sigset_t previous;
  BlockTtou(previous);
  WriteAll(STDERR_FILENO, message, length);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Sets the held settings, waiting (stopped by SIGTTOU) while the process is
// in the background. Returns 0 or the errno of the failure.
int Take() {
  g_continued = 0;
  SayWaitingOnce();
  struct sigaction default_action;
  struct sigaction previous;
  std::memset(&default_action, 0, sizeof default_action);
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(SIGTTOU, &default_action, &previous);
  sigset_t ttou;
  sigset_t previous_mask;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_UNBLOCK, &ttou, &previous_mask);
  int error = 0;
  for (;;) {
    // Marked before the call, so that a signal meanwhile gives it back; a
    // stop meanwhile gives it back and unmarks it, so it is marked anew.
    g_taken = 1;
    g_reset_sent = 0;
    if (::tcsetattr(g_fd, TCSADRAIN, &g_held_settings) == 0) {
      // What was typed before is still queued, as the found settings made it.
      int waiting = 0;
      if (::ioctl(g_fd, FIONREAD, &waiting) != 0 || waiting < 0) waiting = 0;
      g_typed_ahead = waiting;
      break;
    }
    if (errno != EINTR) {
      error = errno;
      g_taken = 0;
      break;
    }
  }
  sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
  sigaction(SIGTTOU, &previous, nullptr);
  return error;
}

void OnBreak(int /*signal_number*/) {
  const int saved_errno = errno;
  g_break = 1;
  Wake();
  errno = saved_errno;
}

void OnRedraw(int /*signal_number*/) {
  const int saved_errno = errno;
  g_redraw = 1;
  Wake();
  errno = saved_errno;
}

// The terminal is taken again by the run itself, at its next frame or key
// (the wake makes that at once when it waits for a key): taking it may mean
// waiting for the foreground, which a handler must not. It is taken again
// even when it was never given back: after SIGSTOP the shell has put its own
// settings back.
void OnContinue(int /*signal_number*/) {
  const int saved_errno = errno;
  g_continued = 1;
  g_redraw = 1;
  Wake();
  errno = saved_errno;
}

void Handle(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking call wakes for the break key and for redraws.
  struct sigaction previous;
  sigaction(signal_number, &action, &previous);
  if (signal_number < kMaxSignal && !g_replaced[signal_number]) {
    g_previous[signal_number] = previous;
    g_replaced[signal_number] = true;
  }
}

void OnStop(int /*signal_number*/) {
  const int saved_errno = errno;
  GiveBack(true);
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  sigprocmask(SIG_BLOCK, &set, nullptr);
  Handle(SIGTSTP, OnStop, 0);
  errno = saved_errno;
}

// The handler is reset on entry (SA_RESETHAND) and the signal stays blocked
// while it runs: raised again, it ends the process by its default action as
// soon as the handler returns. A fault that comes again does the same.
void OnEnd(int signal_number) {
  GiveBack(true);
  raise(signal_number);
}

bool IgnoredAtStart(int signal_number) {
  struct sigaction now;
  return sigaction(signal_number, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// The handlers of the break key, the redraws, a stop and every signal that
// ends the process; the faults run on a stack of their own.
void HandleSignals() {
  stack_t alternate;
  std::memset(&alternate, 0, sizeof alternate);
  alternate.ss_sp = g_alternate_stack;
  alternate.ss_size = sizeof g_alternate_stack;
  sigaltstack(&alternate, nullptr);

  Handle(SIGINT, OnBreak, 0);
  Handle(SIGWINCH, OnRedraw, 0);
  Handle(SIGCONT, OnContinue, 0);
  if (!IgnoredAtStart(SIGTSTP)) Handle(SIGTSTP, OnStop, 0);
  for (int signal_number : kEndingSignals)
    if (!IgnoredAtStart(signal_number)) Handle(signal_number, OnEnd, SA_RESETHAND | SA_ONSTACK);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
    if (!IgnoredAtStart(signal_number)) Handle(signal_number, OnEnd, SA_RESETHAND | SA_ONSTACK);
}

// The signals' actions as they were found.
void RestoreSignals() {
  for (int signal_number = 1; signal_number < kMaxSignal; ++signal_number) {
    if (!g_replaced[signal_number]) continue;
    sigaction(signal_number, &g_previous[signal_number], nullptr);
    g_replaced[signal_number] = false;
  }
}

// The pipe the handlers wake a waiting read through; one for the process.
// Without one a read still wakes by the interrupted call, bar the moment
// between its last look at the flags and the wait.
void OpenWakePipe() {
  if (g_wake[0] >= 0) return;
  if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
}

}  // namespace

int HoldTerminal(int fd, const struct termios& saved, const struct termios& held,
                 const char* fresh_row, const char* program_name) {
  g_fd = fd;
  g_saved = saved;
  g_held_settings = held;
  g_fresh_row_length = 0;
  for (; fresh_row[g_fresh_row_length] != '\0' &&
         g_fresh_row_length < static_cast<int>(sizeof g_fresh_row);
       ++g_fresh_row_length)
    g_fresh_row[g_fresh_row_length] = fresh_row[g_fresh_row_length];
  g_program_name = program_name != nullptr ? program_name : program_invocation_short_name;
  g_at_row_start = 1;
  g_plain_colour = 1;
  OpenWakePipe();
  HandleSignals();
  g_held = 1;
  const int error = Take();
  if (error != 0) {
    // No terminal to take after all: the run goes on without one, with the
    // signals as they were.
    g_held = 0;
    RestoreSignals();
    g_fd = -1;
  }
  return error;
}

int RetakeTerminal() {
  if (!g_held || (g_taken && !g_continued)) return 0;
  // Continued after a stop: take the terminal again, once in the foreground,
  // and draw everything anew.
  if (Take() != 0) return -1;
  g_redraw = 1;
  return 1;
}

void ReleaseTerminal() {
  if (!g_held) return;
  GiveBack(false);
  g_held = 0;
  RestoreSignals();
}

void NoteTerminalShows(bool at_row_start, bool plain_colour) {
  g_at_row_start = at_row_start;
  g_plain_colour = plain_colour;
}

bool TerminalAtRowStart() { return g_at_row_start != 0; }

bool BreakPending() { return g_break != 0; }

bool TakeBreakSignal() {
  if (!g_break) return false;
  g_break = 0;
  return true;
}

void NoteBreak() { g_break = 1; }

bool RedrawPending() { return g_redraw != 0; }

bool TakeRedraw() {
  if (!g_redraw) return false;
  g_redraw = 0;
  return true;
}

int WakeFd() { return g_wake[0]; }

void ResetTerminalHoldForTest() {
  ReleaseTerminal();
  g_break = 0;
  g_redraw = 0;
  g_continued = 0;
  g_at_row_start = 1;
  g_plain_colour = 1;
  g_typed_ahead = 0;
  ClearWakes();
}

int TakeTypedAhead(int at_most) {
  const int waiting = g_typed_ahead;
  const int taken = waiting < at_most ? waiting : at_most;
  g_typed_ahead = waiting - taken;
  return taken;
}

void ClearWakes() {
  if (g_wake[0] < 0) return;
  char bytes[64];
  while (::read(g_wake[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace zymro
