#include "terminal/line_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/charset.h"
#include "base/control_codes.h"
#include "base/write_all.h"
#include "terminal/terminal_hold.h"

namespace zymro {

// Makes sure the terminal edits lines and echoes them, and makes Ctrl-C the
// break key, as it is on the screen, whatever the found interrupt character
// is; the found erase and kill characters stay the line editing's own. The
// terminal is held from the open, as the screen holds it: a break during a
// file's wait or pass ends the run before any question is asked, and every
// way out gives the settings back.
int LineTerminal::Open(const char* path) {
  fd_ = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) return errno;
  struct termios saved;
  int error = 0;
  while (::tcgetattr(fd_, &saved) != 0) {
    if (errno != EINTR) {
      error = errno;
      break;
    }
  }
  if (error == 0) {
    struct termios lines = saved;
    // ECHOCTL: the interrupt key is echoed as "^C".
    lines.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ISIG;
    lines.c_cc[VINTR] = 3;
    // The terminal speaks its set, as on the screen: an erase takes a whole
    // UTF-8 character, or one byte in a set of one byte a character.
    lines.c_iflag |= ICRNL | IUTF8;
    if (TerminalCharset().EightBit()) lines.c_iflag &= ~static_cast<tcflag_t>(IUTF8);
    lines.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR);
    lines.c_oflag |= OPOST | ONLCR;
    error = HoldTerminal(fd_, saved, lines, "\n", nullptr);
  }
  if (error == 0) {
    held_ = true;
    return 0;
  }
  ::close(fd_);
  fd_ = -1;
  return error;
}

void LineTerminal::Restore() {
  if (!held_) return;
  held_ = false;
  ReleaseTerminal();
}

// ---- What the program writes ----------------------------------------------

void LineTerminal::Collect(unsigned char byte) {
  if (text_length_ >= static_cast<int>(sizeof text_) - 1) return;
  text_[text_length_++] = byte == 0 ? ' ' : byte;
}

void LineTerminal::EndLine() {
  while (text_length_ > 0 && text_[text_length_ - 1] == ' ') --text_length_;
  if (text_length_ < static_cast<int>(sizeof text_)) text_[text_length_++] = '\n';
}

// The console says what it wrote since the last look, as lines
// (Screen::written); a cleared screen ends a line left open.
void LineTerminal::Present(const Screen& screen) {
  if (screen.cleared) {
    if (text_length_ > 0 && text_[text_length_ - 1] != '\n') EndLine();
  } else if (echoing_) {
    // The console echoes the answer, which the terminal has echoed already.
    if (entered_) echoing_ = entered_ = false;
  } else {
    for (int i = 0; i < screen.written_length; ++i) {
      const unsigned char byte = screen.written[i];
      if (byte == '\n')
        EndLine();
      else
        Collect(byte);
    }
  }
}

// Sends the text collected so far in the terminal's set, the last line without its end:
// that is the question the answer is typed after.
void LineTerminal::Send() {
  if (text_length_ == 0) return;
  unsigned char out[512];
  int length = 0;
  // The question's row stays open for the answer, and is kept to be asked
  // again after a stop. While the bytes go out the row is taken as open, so
  // that a signal meanwhile ends it.
  NoteTerminalShows(false, true);
  question_length_ = 0;
  for (int i = 0; i < text_length_; ++i) {
    if (length > static_cast<int>(sizeof out) - 3) {
      WriteAll(fd_, out, length);
      length = 0;
    }
    const unsigned char byte = text_[i];
    if (byte == '\n') {
      out[length++] = '\n';
      question_length_ = 0;
      continue;
    }
    const int size = TerminalCharset().Glyph(byte, out + length);
    if (question_length_ + size <= static_cast<int>(sizeof question_)) {
      std::memcpy(question_ + question_length_, out + length, static_cast<std::size_t>(size));
      question_length_ += size;
    }
    length += size;
  }
  WriteAll(fd_, out, length);
  NoteTerminalShows(text_[text_length_ - 1] == '\n', true);
  text_length_ = 0;
}

// Continued after a stop, the question is asked again on a row of its own:
// the shell has written on the terminal meanwhile.
void LineTerminal::AskAgain() {
  static const unsigned char kNewLine[] = {'\n'};
  const bool at_row_start = TerminalAtRowStart();
  NoteTerminalShows(false, true);
  if (!at_row_start) WriteAll(fd_, kNewLine, 1);
  WriteAll(fd_, question_, question_length_);
  NoteTerminalShows(question_length_ == 0, true);
}

// ---- Answers ----------------------------------------------------------------

void LineTerminal::ReadLine() {
  const bool first_piece = !mid_line_;
  if (first_piece) Send();
  for (;;) {
    if (BreakPending()) return;
    if (RetakeTerminal() > 0 && first_piece) AskAgain();
    // A signal handler writes to the wake pipe: a break or a continue that
    // comes just before the wait ends it too.
    struct pollfd ready[2] = {{fd_, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0) {
      if (errno == EINTR) continue;
      NoteBreak();
      return;
    }
    if (ready[1].revents != 0) ClearWakes();
    if (ready[0].revents == 0) continue;
    ssize_t n = ::read(fd_, line_, sizeof line_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The terminal hung up: nobody is left to answer.
      NoteBreak();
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
    // The terminal echoed the line, and its end starts a fresh row.
    NoteTerminalShows(!mid_line_, true);
    if (!mid_line_) {
      --length;
      enter_pending_ = true;
      question_length_ = 0;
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
      return kCR;  // Enter
    }
    if (BreakPending()) return kWoken;
    if (ended_) return kInputEnded;
    ReadLine();
  }
}

bool LineTerminal::TakeBreak() {
  if (!TakeBreakSignal()) return false;
  // The terminal has echoed the interrupt key; the shell's prompt comes on a
  // line of its own.
  static const unsigned char kNewLine[] = {'\n'};
  WriteAll(fd_, kNewLine, 1);
  NoteTerminalShows(true, true);
  return true;
}

void LineTerminal::DiscardTypeAhead() {
  keys_ = LineKeys();
  mid_line_ = enter_pending_ = false;
  if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
}

}  // namespace zymro
