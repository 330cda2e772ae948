#include "terminal/tty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/cp437.h"
#include "base/write_all.h"

namespace zymro {
namespace {

// How long an open escape sequence waits for its next byte: a remote link
// may deliver the bytes of one key up to 100 ms apart, and a lone Esc must
// still act within 150 ms.
constexpr int kEscapeWaitMs = 120;
// A byte that comes later than this after an ESC came after a pause: a
// terminal sends the bytes of a key (an Alt combination among them) in one
// piece, and no one types two keys this close together.
constexpr int kOnePieceMs = 10;

// ---- State the signal handlers share --------------------------------------
// The handlers do only async-signal-safe work: set a flag, tcsetattr, write a
// prepared byte string, and re-raise.

volatile sig_atomic_t g_break = 0;
volatile sig_atomic_t g_redraw = 0;
volatile sig_atomic_t g_held = 0;   // the run means to hold the terminal
volatile sig_atomic_t g_taken = 0;  // the terminal is in raw mode
volatile sig_atomic_t g_drawn = 0;  // something has been sent to it
// The terminal's cursor is known to be at the start of a row, and its colour
// the default, after the last complete write.
volatile sig_atomic_t g_at_row_start = 1;
volatile sig_atomic_t g_plain_colour = 1;
int g_fd = -1;
// Bytes that went through the saved settings' input handling before the
// terminal was taken, not yet read.
volatile sig_atomic_t g_waiting = 0;
struct termios g_saved;
struct termios g_raw;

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
struct sigaction g_previous[kMaxSignal];  // the actions found, for a failed take
bool g_replaced[kMaxSignal] = {};

alignas(16) char g_alternate_stack[64 * 1024];

// Sets the terminal's settings, going on after interruptions. The caller
// blocks SIGTTOU, so that this works from the background as well.
int SetSettings(const struct termios& settings) {
  for (;;) {
    if (::tcsetattr(g_fd, TCSADRAIN, &settings) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

void GiveBack() {
  if (!g_taken) return;
  g_taken = 0;
  if (g_drawn) {
    char bytes[8];
    int length = 0;
    if (!g_plain_colour) {
      std::memcpy(bytes, "\033[0m", 4);
      length = 4;
    }
    // Whatever comes next starts on a fresh row below the screen.
    if (!g_at_row_start) {
      bytes[length++] = '\r';
      bytes[length++] = '\n';
    }
    WriteAll(g_fd, bytes, length);
    g_at_row_start = 1;
    g_plain_colour = 1;
  }
  sigset_t ttou, previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &previous);
  SetSettings(g_saved);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Takes the terminal, waiting (stopped by SIGTTOU) while the process is in
// the background. Returns 0 or the errno of the failure.
int Take() {
  struct sigaction default_action, previous;
  std::memset(&default_action, 0, sizeof default_action);
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(SIGTTOU, &default_action, &previous);
  sigset_t ttou, previous_mask;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_UNBLOCK, &ttou, &previous_mask);
  int error = 0;
  for (;;) {
    // Marked before the call, so that a signal meanwhile gives it back; a
    // stop meanwhile gives it back and unmarks it, so it is marked anew.
    g_taken = 1;
    if (::tcsetattr(g_fd, TCSADRAIN, &g_raw) == 0) {
      // What was typed before is still queued, as the saved settings made it.
      int waiting = 0;
      if (::ioctl(g_fd, FIONREAD, &waiting) != 0 || waiting < 0) waiting = 0;
      g_waiting = waiting;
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

void OnBreak(int) { g_break = 1; }

void OnRedraw(int) { g_redraw = 1; }

// The terminal is taken again by the run itself, at its next frame or key:
// taking it may mean waiting for the foreground, which a handler must not.
void OnContinue(int) { g_redraw = 1; }

void Handle(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a key read must wake for the break key and for redraws.
  struct sigaction previous;
  sigaction(signal_number, &action, &previous);
  if (signal_number < kMaxSignal && !g_replaced[signal_number]) {
    g_previous[signal_number] = previous;
    g_replaced[signal_number] = true;
  }
}

void OnStop(int) {
  int saved_errno = errno;
  GiveBack();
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
  GiveBack();
  raise(signal_number);
}

bool IgnoredAtStart(int signal_number) {
  struct sigaction now;
  return sigaction(signal_number, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

void PutNumber(char* out, int& length, int value) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (n > 0) out[length++] = digits[--n];
}

// ANSI foreground codes of the PC palette 0 to 15.
const int kAnsiForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37,
                                 90, 94, 92, 96, 91, 95, 93, 97};

// The raw settings from the saved ones: no echo, no line editing, no flow
// control, Ctrl-C the interrupt key, Ctrl-Z and Ctrl-\ as plain bytes.
void MakeRawSettings() {
  g_raw = g_saved;
  g_raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
  g_raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  g_raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  g_raw.c_lflag |= ISIG;
  // Ctrl-C is the break key whatever the saved interrupt character is; the
  // saved erase character stays an erase key (read as Backspace).
  g_raw.c_cc[VINTR] = 3;
  g_raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  g_raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  g_raw.c_cc[VMIN] = 1;
  g_raw.c_cc[VTIME] = 0;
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

// The signals' actions as they were found, after a take that failed.
void RestoreSignals() {
  for (int signal_number = 1; signal_number < kMaxSignal; ++signal_number) {
    if (!g_replaced[signal_number]) continue;
    sigaction(signal_number, &g_previous[signal_number], nullptr);
    g_replaced[signal_number] = false;
  }
}

}  // namespace

int TtyTerminal::Open(const char* program_name) {
  program_name_ = program_name != nullptr ? program_name : program_invocation_short_name;
  fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return errno;
  int got;
  do {
    got = ::tcgetattr(fd_, &g_saved);
  } while (got != 0 && errno == EINTR);
  if (got != 0) {
    int error = errno;
    ::close(fd_);
    fd_ = -1;
    return error;
  }
  g_fd = fd_;
  MakeRawSettings();
  erase_ = g_saved.c_cc[VERASE] == _POSIX_VDISABLE || g_saved.c_cc[VERASE] == 3
               ? 0
               : g_saved.c_cc[VERASE];
  decoder_.SetEraseByte(erase_);
  const char* no_colour = std::getenv("NO_COLOR");
  no_colour_ = no_colour != nullptr && no_colour[0] != '\0';

  HandleSignals();

  g_held = 1;
  int error = Take();
  if (error != 0) {
    // No terminal to take after all: the run goes on without one, with the
    // signals as they were.
    g_held = 0;
    RestoreSignals();
    ::close(fd_);
    fd_ = -1;
    g_fd = -1;
    return error;
  }
  open_ = true;
  QuerySize();
  return 0;
}

void TtyTerminal::Restore() {
  if (!open_) return;
  if (started_ && screen_ != nullptr) Present(*screen_);
  Flush();
  GiveBack();
  g_held = 0;
  if (started_) SayWindowTooSmall();
  open_ = false;
}

void TtyTerminal::SayWindowTooSmall() {
  if (rows_ >= kRows && columns_ >= kColumns) return;
  char message[160];
  int length = 0;
  const char* name = program_name_;
  for (; *name != '\0' && length < 64; ++name) message[length++] = *name;
  const char kIs[] = ": the window is ";
  std::memcpy(message + length, kIs, sizeof kIs - 1);
  length += static_cast<int>(sizeof kIs - 1);
  PutNumber(message, length, columns_);
  message[length++] = 'x';
  PutNumber(message, length, rows_);
  const char kNeeds[] = "; the screen needs 80x25\n";
  std::memcpy(message + length, kNeeds, sizeof kNeeds - 1);
  length += static_cast<int>(sizeof kNeeds - 1);
  WriteAll(STDERR_FILENO, message, length);
}

void TtyTerminal::QuerySize() {
  struct winsize size;
  if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows_ = size.ws_row;
    columns_ = size.ws_col;
  } else {
    // A size the kernel does not know: taken as the screen's own.
    rows_ = kRows;
    columns_ = kColumns;
  }
}

// ---- Output --------------------------------------------------------------

void TtyTerminal::Flush() {
  if (out_length_ == 0) return;
  g_fd = fd_;
  g_at_row_start = 0;  // not known while the bytes go out
  g_plain_colour = 0;
  WriteAll(fd_, out_, out_length_);
  out_length_ = 0;
  g_at_row_start = cursor_row_ != 0 && cursor_column_ == 1;
  g_plain_colour = colour_ == kDefaultForeground;
}

void TtyTerminal::Emit(const char* bytes, int length) {
  if (out_length_ + length > static_cast<int>(sizeof out_)) Flush();
  std::memcpy(out_ + out_length_, bytes, static_cast<std::size_t>(length));
  out_length_ += length;
}

void TtyTerminal::Emit(const char* text) { Emit(text, static_cast<int>(std::strlen(text))); }

void TtyTerminal::EmitNumber(int value) {
  char digits[12];
  int n = 0;
  PutNumber(digits, n, value);
  Emit(digits, n);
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
  Emit("\033[0");
  if ((colour & kDefaultForeground) == 0) {
    Emit(";");
    EmitNumber(kAnsiForeground[colour & 15]);
  }
  if ((colour & kBlink) != 0) Emit(";5");
  Emit("m");
  colour_ = colour;
}

Cell TtyTerminal::Shown(const Cell& cell) const {
  // With the background never set, a blank shows nothing of its colour.
  if (cell.byte == ' ' || cell.byte == 0) return Cell{' ', kDefaultForeground};
  if (no_colour_)
    return Cell{cell.byte, static_cast<std::uint8_t>(kDefaultForeground | (cell.colour & kBlink))};
  return cell;
}

void TtyTerminal::SkipBlanks(int row, int column) {
  // A few blanks the terminal shows already are shorter to write again than
  // a cursor move over them; they look the same in whatever colour is set.
  constexpr int kMostBlanks = 4;
  const int gap = column - cursor_column_;
  if (row != cursor_row_ || gap <= 0 || gap > kMostBlanks) return;
  const Cell blank{' ', kDefaultForeground};
  for (int c = cursor_column_; c < column; ++c)
    if (!(front_[row + top_ - 1][c - 1] == blank)) return;
  for (int c = cursor_column_; c < column; ++c) Emit(" ", 1);
  cursor_column_ = column;
}

void TtyTerminal::Draw(Screen& screen, bool full) {
  screen_ = &screen;
  if (screen.untouched) return;
  if (!started_) {
    started_ = true;
    g_drawn = 1;
    full = true;
  }
  // On a window of fewer than 25 rows, show the rows around the cursor.
  const int visible = rows_ < kRows ? rows_ : kRows;
  int top = top_;
  if (screen.row > top + visible) top = screen.row - visible;
  if (screen.row <= top) top = screen.row - 1;
  if (top > kRows - visible) top = kRows - visible;
  if (top < 0) top = 0;
  if (top != top_) full = true;
  top_ = top;
  if (full || screen.cleared) {
    colour_ = -1;
    Emit("\033[0m\033[H\033[2J");
    cursor_row_ = 1;
    cursor_column_ = 1;
    colour_ = kDefaultForeground;
    for (auto& row : front_)
      for (Cell& cell : row) cell = Cell{' ', kDefaultForeground};
    full = true;
  }
  const int width = columns_ < kColumns ? columns_ : kColumns;
  for (int row = top + 1; row <= top + visible; ++row) {
    int first = 1, last = width;
    if (!full) {
      if ((screen.dirty_rows & (1u << (row - 1))) == 0) continue;
      first = screen.dirty_from[row - 1];
      if (screen.dirty_to[row - 1] < last) last = screen.dirty_to[row - 1];
    }
    for (int column = first; column <= last; ++column) {
      const Cell cell = Shown(screen.cells[row - 1][column - 1]);
      Cell& shown = front_[row - 1][column - 1];
      if (shown == cell) continue;
      SkipBlanks(row - top, column);
      EmitMove(row - top, column);
      // A blank looks the same in any colour: it goes out in the colour set.
      if (cell.byte != ' ') EmitColour(cell.colour);
      unsigned char glyph[3];
      int length = EncodeUtf8(kCp437[cell.byte], glyph);
      Emit(reinterpret_cast<const char*>(glyph), length);
      shown = cell;
      // In the terminal's last column the cursor waits to wrap; it is placed
      // explicitly before the next write.
      if (column < columns_)
        ++cursor_column_;
      else
        cursor_row_ = 0;
    }
  }
  for (; screen.bells > 0; --screen.bells) Emit("\a");
  screen.dirty_rows = 0;
  screen.cleared = false;
  EmitMove(screen.row - top, screen.column <= columns_ ? screen.column : columns_);
}

bool TtyTerminal::Retake() {
  if (!g_held || g_taken) return true;
  // Continued after a stop: take the terminal again, once in the foreground,
  // and draw everything anew.
  if (Take() != 0) return false;
  g_redraw = 1;
  return true;
}

void TtyTerminal::Present(Screen& screen) {
  if (!Retake()) return;
  bool full = g_redraw != 0;
  if (full) {
    g_redraw = 0;
    QuerySize();
  }
  Draw(screen, full);
  Flush();
}

// ---- Input ---------------------------------------------------------------

namespace {

// A byte typed before the terminal was taken, as it was typed: the saved
// settings turned Enter (CR) into LF and the end-of-file key into NUL.
unsigned char AsTyped(unsigned char byte) {
  if (byte == '\n' && (g_saved.c_iflag & ICRNL) != 0 && (g_saved.c_iflag & IGNCR) == 0)
    return '\r';
  if (byte == 0 && (g_saved.c_lflag & ICANON) != 0 && g_saved.c_cc[VEOF] != _POSIX_VDISABLE)
    return g_saved.c_cc[VEOF];
  return byte;
}

}  // namespace

// A terminal that fails or hangs up leaves nobody to answer: that ends the
// run as the break key does.
int TtyTerminal::ReadKey() {
  for (;;) {
    if (g_break) return kWoken;
    Retake();
    if (g_redraw && screen_ != nullptr) Present(*screen_);
    int key = decoder_.Queued();
    if (key != kNoKeyYet) return key;
    while (input_next_ < input_end_) {
      unsigned char byte = input_[input_next_];
      if (input_next_ < input_typed_before_) byte = AsTyped(byte);
      ++input_next_;
      key = decoder_.Feed(byte);
      if (key != kNoKeyYet) return key;
    }
    // With a sequence open, the rest of it is looked for at once and then a
    // while longer; what comes only then comes after a pause.
    int wait = -1;
    if (decoder_.Pending()) wait = waited_ ? kEscapeWaitMs - kOnePieceMs : kOnePieceMs;
    struct pollfd ready = {fd_, POLLIN, 0};
    int n = ::poll(&ready, 1, wait);
    if (n == 0) {
      if (!waited_) {
        waited_ = true;
        continue;
      }
      waited_ = false;
      key = decoder_.Timeout();
      if (key != kNoKeyYet) return key;
      continue;
    }
    ssize_t got = n > 0 ? ::read(fd_, input_, sizeof input_) : -1;
    if (got < 0 && errno == EINTR) continue;  // from the poll or the read
    if (got <= 0) {
      g_break = 1;
      return kWoken;
    }
    if (waited_) decoder_.Paused();
    waited_ = false;
    input_next_ = 0;
    input_end_ = static_cast<int>(got);
    // The first bytes read are those that were waiting when the terminal
    // was taken, until they are all read.
    const int waiting = g_waiting;
    input_typed_before_ = waiting < input_end_ ? waiting : input_end_;
    g_waiting = waiting - input_typed_before_;
  }
}

bool TtyTerminal::TakeBreak() {
  if (!g_break) return false;
  g_break = 0;
  return true;
}

void TtyTerminal::DiscardTypeAhead() {
  input_next_ = input_end_ = input_typed_before_ = 0;
  waited_ = false;
  decoder_ = KeyDecoder();
  decoder_.SetEraseByte(erase_);
  ::tcflush(fd_, TCIFLUSH);
  g_waiting = 0;
}

}  // namespace zymro
