/*
 * Shows a Screen on the controlling terminal and turns the bytes typed there into keys. Open comes
 * first: it saves the settings, installs the signal handlers and enters raw mode. Present goes
 * through Draw, which compares cells with front_ and queues output in out_, and then Flush, which
 * writes it. The handlers reach the terminal through file-level state and leave flags that ReadKey
 * and Present act on later. Restore sends what is still unsent, then shares GiveBack with the
 * handlers.
 */
#include "shared/tty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "shared/cp437.h"

namespace zymro {
namespace {

// How long a lone ESC waits for the rest of an escape sequence.
constexpr int kEscapeWaitMs = 40;

// ---- State the signal handlers share --------------------------------------
// The handlers do only async-signal-safe work: set a flag, tcsetattr, write a
// prepared byte string, and re-raise.

volatile sig_atomic_t g_break = 0;
volatile sig_atomic_t g_redraw = 0;
volatile sig_atomic_t g_taken = 0;  // the terminal is in raw mode
volatile sig_atomic_t g_drawn = 0;  // something has been sent to it
// A copy of fd_ for the handlers, which have no object to ask; -1 while there is no terminal.
int g_fd = -1;
struct termios g_saved;
struct termios g_raw;
const char kGiveBack[] = "\033[0m\033[?7h";

// A write may take only part: if 4 of 10 bytes go out, the loop goes on with the other 6. EINTR is
// retried because the handlers are installed without SA_RESTART.
void WriteRaw(const char* bytes, int length) {
  while (length > 0) {
    ssize_t n = ::write(g_fd, bytes, static_cast<std::size_t>(length));
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the terminal is gone
    }
    bytes += n;
    length -= static_cast<int>(n);
  }
}

void GiveBack() {
  if (!g_taken) return;
  // Cleared so that a second call returns at once; OnContinue sets it again.
  g_taken = 0;
  if (g_drawn) WriteRaw(kGiveBack, sizeof kGiveBack - 1);
  ::tcsetattr(g_fd, TCSADRAIN, &g_saved);
}

void OnBreak(int) { g_break = 1; }

void OnRedraw(int) { g_redraw = 1; }

void OnContinue(int) {
  // The interrupted code may be about to test errno, so the handler must leave it unchanged.
  int saved_errno = errno;
  if (g_fd >= 0 && ::tcsetattr(g_fd, TCSADRAIN, &g_raw) == 0) g_taken = 1;
  g_redraw = 1;
  errno = saved_errno;
}

void OnStop(int) {
  int saved_errno = errno;
  GiveBack();
  // SIGTSTP is blocked while its own handler runs. The default action must be in place and the
  // signal unblocked before raise can stop the process here; afterwards the handler is installed
  // again for the next stop.
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
  errno = saved_errno;
}

void OnEnd(int signal_number) {
  GiveBack();
  // With the default action back, the raised signal ends the process once this handler returns, so
  // the parent sees a death by that signal.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void Handle(int signal_number, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a key read must wake for the break key and for redraws.
  sigaction(signal_number, &action, nullptr);
}

// ANSI foreground codes of the PC palette 0 to 15.
const int kAnsiForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37,
                                 90, 94, 92, 96, 91, 95, 93, 97};

}  // namespace

int TtyTerminal::Open() {
  fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return errno;
  if (::tcgetattr(fd_, &g_saved) != 0) {
    // Kept before close, which may overwrite errno.
    int error = errno;
    ::close(fd_);
    fd_ = -1;
    return error;
  }
  // Set, like g_raw below, before the handlers are installed, because OnContinue uses both.
  g_fd = fd_;
  g_raw = g_saved;
  // Without ICRNL the Enter key arrives as 13 instead of 10.
  g_raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
  g_raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  g_raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  g_raw.c_lflag |= ISIG;  // the interrupt key stays the break key
  // ISIG stays on for the interrupt key, so the quit and suspend keys have to be disabled one by
  // one.
  g_raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  g_raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  // A read returns as soon as one byte is there; the timing is left to poll in ReadKey.
  g_raw.c_cc[VMIN] = 1;
  g_raw.c_cc[VTIME] = 0;

  Handle(SIGINT, OnBreak);
  Handle(SIGWINCH, OnRedraw);
  Handle(SIGCONT, OnContinue);
  Handle(SIGTSTP, OnStop);
  Handle(SIGTERM, OnEnd);
  Handle(SIGHUP, OnEnd);
  Handle(SIGQUIT, OnEnd);
  if (::tcsetattr(fd_, TCSADRAIN, &g_raw) != 0) {
    // No terminal to take after all: the run goes on without one, with the
    // signals' usual meaning.
    int error = errno;
    for (int signal_number : {SIGINT, SIGWINCH, SIGCONT, SIGTSTP, SIGTERM, SIGHUP, SIGQUIT})
      signal(signal_number, SIG_DFL);
    ::close(fd_);
    fd_ = -1;
    g_fd = -1;
    return error;
  }
  g_taken = 1;
  open_ = true;
  QuerySize();
  return 0;
}

void TtyTerminal::Restore() {
  if (!open_) return;
  // Uses the Screen last given to Draw, which must therefore still exist. Flush has to precede
  // GiveBack, whose colour and autowrap reset must come last.
  if (started_ && screen_ != nullptr) Draw(*screen_, false);
  Flush();
  GiveBack();
}

void TtyTerminal::QuerySize() {
  struct winsize size;
  // A size of 0 counts as unknown and falls back to the full screen size.
  if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows_ = size.ws_row;
    columns_ = size.ws_col;
  } else {
    rows_ = kRows;
    columns_ = kColumns;
  }
}

// ---- Output --------------------------------------------------------------

void TtyTerminal::Flush() {
  if (out_length_ == 0) return;
  g_fd = fd_;
  WriteRaw(out_, out_length_);
  bytes_sent_ += out_length_;
  out_length_ = 0;
}

void TtyTerminal::Emit(const char* bytes, int length) {
  // Flushing makes room for at most sizeof out_ bytes, so no single piece may be longer than that.
  if (out_length_ + length > static_cast<int>(sizeof out_)) Flush();
  std::memcpy(out_ + out_length_, bytes, static_cast<std::size_t>(length));
  out_length_ += length;
}

void TtyTerminal::Emit(const char* text) { Emit(text, static_cast<int>(std::strlen(text))); }

// Takes no negative values. Digits come out lowest first and are sent in reverse: 25 is stored as
// '5', '2'. The do loop gives 0 its one digit.
void TtyTerminal::EmitNumber(int value) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (n > 0) Emit(&digits[--n], 1);
}

void TtyTerminal::EmitMove(int row, int column) {
  if (row == cursor_row_ && column == cursor_column_) return;
  Emit("\033[");
  EmitNumber(row);
  Emit(";");
  EmitNumber(column);
  Emit("H");
  cursor_row_ = row;
  cursor_column_ = column;
}

void TtyTerminal::EmitColour(unsigned char colour) {
  if (colour == colour_) return;
  // Each sequence starts with a reset, so no blink or foreground carries over: colour 12 gives
  // ESC[0;91m, and with kBlink ESC[0;91;5m.
  Emit("\033[0");
  if ((colour & kDefaultForeground) == 0) {
    Emit(";");
    EmitNumber(kAnsiForeground[colour & 15]);
  }
  if ((colour & kBlink) != 0) Emit(";5");
  Emit("m");
  colour_ = colour;
}

void TtyTerminal::Draw(Screen& screen, bool full) {
  screen_ = &screen;
  // Until the program touches its screen, what the terminal showed before stays there.
  if (screen.untouched) return;
  if (!started_) {
    Emit("\033[?7l");
    started_ = true;
    g_drawn = 1;
    full = true;
  }
  // On a window of fewer than 25 rows, show the rows around the cursor.
  const int visible = rows_ < kRows ? rows_ : kRows;
  int top = top_;
  if (screen.row > top + visible) top = screen.row - visible;
  if (screen.row <= top) top = screen.row - 1;
  // Once top moves, each terminal row stands for another screen row, so front_ no longer describes
  // the display.
  if (top != top_) full = true;
  top_ = top;
  if (full || screen.cleared) {
    colour_ = -1;
    Emit("\033[0m\033[H\033[2J");
    cursor_row_ = 1;
    cursor_column_ = 1;
    colour_ = kDefaultForeground;
    std::memset(front_known_, 0, sizeof front_known_);
    full = true;
  }
  const int width = columns_ < kColumns ? columns_ : kColumns;
  for (int row = top + 1; row <= top + visible; ++row) {
    // Bit row - 1 marks a row: row 3 is tested with 1 << 2, which is 4.
    if (!full && (screen.dirty_rows & (1u << (row - 1))) == 0) continue;
    for (int column = 1; column <= width; ++column) {
      const Cell& cell = screen.cells[row - 1][column - 1];
      if (front_known_[row - 1][column - 1] && front_[row - 1][column - 1] == cell) continue;
      // Neighbouring changed cells need no move sequence, because the tracked cursor has already
      // advanced.
      EmitMove(row - top, column);
      EmitColour(cell.colour);
      unsigned char glyph[3];
      int length = EncodeUtf8(cell.byte == 0 ? U' ' : kCp437[cell.byte], glyph);
      Emit(reinterpret_cast<const char*>(glyph), length);
      front_[row - 1][column - 1] = cell;
      front_known_[row - 1][column - 1] = true;
      // Without autowrap the cursor stays in the last column.
      if (column < columns_) ++cursor_column_;
    }
  }
  for (; screen.bells > 0; --screen.bells) Emit("\a");
  // Rows outside the window lose their marks too; moving top later repaints in full.
  screen.dirty_rows = 0;
  screen.cleared = false;
  EmitMove(screen.row - top, screen.column <= columns_ ? screen.column : columns_);
}

void TtyTerminal::Present(Screen& screen) {
  bool full = g_redraw != 0;
  if (full) {
    // Cleared before the size is read, so a resize arriving meanwhile sets it again for the next
    // call.
    g_redraw = 0;
    QuerySize();
  }
  Draw(screen, full);
  Flush();
}

// ---- Input ---------------------------------------------------------------

int TtyTerminal::ReadKey() {
  for (;;) {
    // The flag stays set, so every call returns kBreakKey until TakeBreak clears it.
    if (g_break) return kBreakKey;
    if (g_redraw && screen_ != nullptr) Present(*screen_);
    // One read can bring several keys; the rest wait in input_ for later calls.
    while (input_next_ < input_end_) {
      int key = decoder_.Feed(input_[input_next_++]);
      if (key != kNoKeyYet) return key;
    }
    struct pollfd ready = {fd_, POLLIN, 0};
    int n = ::poll(&ready, 1, decoder_.Pending() ? kEscapeWaitMs : -1);
    if (n < 0) {
      // A signal woke poll; going round again looks at the flags it may have set.
      if (errno == EINTR) continue;
      return kBreakKey;
    }
    if (n == 0) {
      int key = decoder_.Timeout();
      if (key != kNoKeyYet) return key;
      continue;
    }
    ssize_t got = ::read(fd_, input_, sizeof input_);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // The terminal hung up: nobody is left to answer.
      g_break = 1;
      return kBreakKey;
    }
    input_next_ = 0;
    input_end_ = static_cast<int>(got);
  }
}

bool TtyTerminal::TakeBreak() {
  if (!g_break) return false;
  g_break = 0;
  return true;
}

void TtyTerminal::DiscardTypeAhead() {
  // Typed input can wait in three places: input_, a half-decoded sequence, and the kernel's queue.
  input_next_ = input_end_ = 0;
  decoder_ = KeyDecoder();
  ::tcflush(fd_, TCIFLUSH);
}

}  // namespace zymro
