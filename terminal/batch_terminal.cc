/*
 * Turns the bytes of a descriptor into keys. ReadKey hands out the current piece's keys, then a
 * pending Enter, then the end of the input; with none of these left, ReadLine gathers the next
 * piece through NextByte's buffer.
 */
#include "terminal/batch_terminal.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/control_codes.h"

namespace zymro {

// ---- BatchTerminal -------------------------------------------------------

// Nothing is shown.
void BatchTerminal::Present(const Screen& /*screen*/) {}

int BatchTerminal::NextByte() {
  while (next_ >= end_) {
    ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = errno;
      ended_ = true;
      return -1;
    }
    // The end of the file leaves ended_ unset, so that ReadLine can still enter an unterminated
    // line.
    if (n == 0) return -1;
    next_ = 0;
    end_ = static_cast<int>(n);
  }
  return buffer_[next_++];
}

// Reads the rest of the current line, or as much of it as line_ holds.
void BatchTerminal::ReadLine() {
  const bool first_piece = !mid_line_;
  int length = 0;
  for (;;) {
    const int byte = NextByte();
    // Only a failed read has set ended_ here; the bytes gathered for this piece are dropped.
    if (ended_) return;
    if (byte < 0) {
      // Input ending right after a full piece of 4,096 bytes has length 0 too, but that line still
      // gets its Enter.
      if (length == 0 && first_piece) {
        ended_ = true;
        return;
      }
      mid_line_ = false;
      enter_pending_ = true;
      break;
    }
    if (byte == '\n') {
      mid_line_ = false;
      enter_pending_ = true;
      break;
    }
    line_[length++] = static_cast<unsigned char>(byte);
    if (length == static_cast<int>(sizeof line_)) {
      mid_line_ = true;
      break;
    }
  }
  keys_.Take(line_, length, first_piece, mid_line_);
}

int BatchTerminal::ReadKey() {
  for (;;) {
    const int key = keys_.Next();
    if (key != kNoKeyYet) return key;
    if (enter_pending_) {
      enter_pending_ = false;
      return kCR;  // Enter
    }
    if (ended_) return kInputEnded;
    ReadLine();
  }
}

InputEnd BatchTerminal::EndOfInput() const {
  return {"standard input",
          error_ != 0 ? std::strerror(error_) : "ended before every question was answered"};
}

}  // namespace zymro
