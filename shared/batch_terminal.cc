/*
 * Turns the lines of a file descriptor into key presses. ReadKey first hands out the keys LineKeys
 * has ready, then one Enter, and only then lets ReadLine fetch more through NextByte. A line that
 * fills line_ goes to LineKeys in pieces, and none of its keys come out before the last piece.
 */
#include "shared/batch_terminal.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>


namespace zymro {

// ---- LineKeys ------------------------------------------------------------

void LineKeys::Kept::Type(int key) {
  if (key == 8) {
    if (length > 0) --length;
  } else if (length < kLineEditorLimit) {
    keys[length++] = static_cast<unsigned char>(key);
  }
}

void LineKeys::Take(const unsigned char* bytes, int length, bool first_piece, bool more_follows) {
  if (first_piece) {
    as_utf8_.length = as_bytes_.length = 0;
    check_ = Utf8Check();
    decoder_ = KeyDecoder();
    ended_ = false;
  }
  for (int i = 0; i < length; ++i) {
    const unsigned char byte = bytes[i];
    check_.Feed(byte);
    if (byte == 127 || byte == 8) {  // Backspace
      as_bytes_.Type(8);
      as_utf8_.Type(8);
      continue;
    }
    if (byte < 32) continue;
    as_bytes_.Type(byte);
    const int key = decoder_.Feed(byte);
    if (key >= 32) as_utf8_.Type(key);  // else within a character, or none for it
  }
  if (more_follows) return;
  ended_ = true;
  // The verdict needs the last byte too; both readings are folded by then, so no byte has to be
  // kept for a second pass.
  utf8_ = check_.WellFormed();
  next_ = 0;
}

int LineKeys::Next() {
  const Kept& kept = utf8_ ? as_utf8_ : as_bytes_;
  if (!ended_ || next_ >= kept.length) return kNoKeyYet;
  return kept.keys[next_++];
}

// ---- BatchTerminal -------------------------------------------------------

void BatchTerminal::Present(Screen& screen) {
  screen.dirty_rows = 0;
  screen.cleared = false;
  screen.bells = 0;
}

int BatchTerminal::NextByte() {
  while (next_ >= end_) {
    ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = errno;
      ended_ = true;
      return -1;
    }
    // ended_ stays false here, unlike after a failed read, so ReadLine can still enter a last line
    // that has no newline.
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
    if (ended_) return;
    if (byte < 0) {
      // Input "ab" without a newline gives a, b and Enter; the next call finds nothing and ends
      // the input. An empty later piece still enters its line, as when the input stops right after
      // 4096 bytes.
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
      return 13;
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
