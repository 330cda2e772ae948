#include "shared/line_terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "shared/cp437.h"
#include "shared/write_all.h"

namespace zymro {
namespace {

constexpr std::uint32_t kAllRows = (1u << kRows) - 1;

volatile sig_atomic_t g_line_break = 0;
// The settings to give back when a signal ends the run, once changed.
int g_changed_fd = -1;
struct termios g_line_saved;

void OnLineBreak(int) { g_line_break = 1; }

void OnLineEnd(int signal_number) {
  if (g_changed_fd >= 0) ::tcsetattr(g_changed_fd, TCSADRAIN, &g_line_saved);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void Handle(int signal_number, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  // A signal ignored from the start (a job started with nohup) stays ignored.
  if (::sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) return;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: the read of a line must wake for the break key.
  ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

int LineTerminal::Open(const char* path) {
  fd_ = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  return fd_ < 0 ? errno : 0;
}

// Makes sure the terminal edits lines and echoes them, and makes the
// interrupt key the break key, as it is on the screen.
void LineTerminal::TakeOver() {
  taken_ = true;
  if (::tcgetattr(fd_, &saved_) == 0) {
    struct termios lines = saved_;
    lines.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG;
    // The terminal speaks UTF-8, as on the screen: an erase takes a whole
    // character.
    lines.c_iflag |= ICRNL | IUTF8;
    lines.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR);
    lines.c_oflag |= OPOST | ONLCR;
    if (lines.c_lflag != saved_.c_lflag || lines.c_iflag != saved_.c_iflag ||
        lines.c_oflag != saved_.c_oflag) {
      g_line_saved = saved_;
      changed_ = ::tcsetattr(fd_, TCSADRAIN, &lines) == 0;
      if (changed_) {
        g_changed_fd = fd_;
        for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT}) Handle(signal_number, OnLineEnd);
      }
    }
  }
  Handle(SIGINT, OnLineBreak);
}

void LineTerminal::Restore() {
  if (!changed_) return;
  changed_ = false;
  g_changed_fd = -1;
  ::tcsetattr(fd_, TCSADRAIN, &saved_);
}

// ---- What the program writes ----------------------------------------------

void LineTerminal::Collect(const Screen& screen, int row, int from_column, int to_column) {
  if (row < 1 || row > kRows) return;
  for (int column = from_column; column <= to_column && column <= kColumns; ++column) {
    if (text_length_ >= static_cast<int>(sizeof text_) - 1) return;
    const unsigned char byte = screen.at(column, row).byte;
    text_[text_length_++] = byte == 0 ? ' ' : byte;
  }
}

void LineTerminal::EndLine() {
  while (text_length_ > 0 && text_[text_length_ - 1] == ' ') --text_length_;
  if (text_length_ < static_cast<int>(sizeof text_)) text_[text_length_++] = '\n';
}

// The console writes by moving its cursor over the screen: the text is what
// the cursor passed over since the last look. A line feed on the last row
// scrolls the screen, and the row the cursor was on moves up by one.
void LineTerminal::Present(Screen& screen) {
  if (screen.cleared) {
    if (text_length_ > 0 && text_[text_length_ - 1] != '\n') EndLine();
  } else if (echoing_) {
    // The console echoes the answer, which the terminal has echoed already.
    if (entered_) echoing_ = entered_ = false;
  } else {
    const bool scrolled = screen.dirty_rows == kAllRows && screen.row == kRows;
    const int old_row = scrolled ? row_ - 1 : row_;
    if (screen.row == old_row && screen.column >= column_) {
      Collect(screen, old_row, column_, screen.column - 1);
    } else if (screen.row > old_row) {
      Collect(screen, old_row, column_, kColumns);
      EndLine();
      for (int row = old_row + 1; row < screen.row; ++row) {
        Collect(screen, row, 1, kColumns);
        EndLine();
      }
      Collect(screen, screen.row, 1, screen.column - 1);
    }
  }
  row_ = screen.row;
  column_ = screen.column;
  screen.dirty_rows = 0;
  screen.cleared = false;
  screen.bells = 0;
}

// Sends the text collected so far as UTF-8, the last line without its end:
// that is the question the answer is typed after.
void LineTerminal::Send() {
  unsigned char out[512];
  int length = 0;
  for (int i = 0; i < text_length_; ++i) {
    if (length > static_cast<int>(sizeof out) - 3) {
      WriteAll(fd_, out, length);
      length = 0;
    }
    const unsigned char byte = text_[i];
    if (byte == '\n')
      out[length++] = '\n';
    else
      length += EncodeUtf8(kCp437[byte], out + length);
  }
  WriteAll(fd_, out, length);
  text_length_ = 0;
}

// ---- Answers ----------------------------------------------------------------

void LineTerminal::ReadLine() {
  if (!taken_) TakeOver();
  const bool first_piece = !mid_line_;
  if (first_piece) Send();
  for (;;) {
    if (g_line_break) return;
    ssize_t n = ::read(fd_, line_, sizeof line_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The terminal hung up: nobody is left to answer.
      g_line_break = 1;
      return;
    }
    if (n == 0) {
      // End of input typed at the start of a line: no answer will come.
      if (first_piece) {
        ended_ = true;
        return;
      }
      mid_line_ = false;
      enter_pending_ = true;
      keys_.Take(line_, 0, false, false);
      return;
    }
    int length = static_cast<int>(n);
    mid_line_ = line_[length - 1] != '\n';
    if (!mid_line_) {
      --length;
      enter_pending_ = true;
    }
    keys_.Take(line_, length, first_piece, mid_line_);
    return;
  }
}

int LineTerminal::ReadKey() {
  for (;;) {
    const int key = keys_.Next();
    if (key != kNoKeyYet) {
      echoing_ = true;
      return key;
    }
    if (enter_pending_) {
      enter_pending_ = false;
      echoing_ = entered_ = true;
      return 13;
    }
    if (g_line_break) return kWoken;
    if (ended_) return kInputEnded;
    ReadLine();
  }
}

bool LineTerminal::TakeBreak() {
  if (!g_line_break) return false;
  g_line_break = 0;
  // The terminal has echoed the interrupt key; the shell's prompt comes on a
  // line of its own.
  static const unsigned char kNewLine[] = {'\n'};
  WriteAll(fd_, kNewLine, 1);
  return true;
}

void LineTerminal::DiscardTypeAhead() {
  keys_ = LineKeys();
  mid_line_ = enter_pending_ = false;
  if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
}

void ResetLineTerminalForTest() {
  g_line_break = 0;
  g_changed_fd = -1;
}

}  // namespace zymro
