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
#include "terminal/tty_settings.h"

namespace zymro {

// Makes sure the terminal edits lines and echoes them, and makes Ctrl-C the
// break key, as it is on the screen, whatever the found interrupt character
// is; the found erase and kill characters stay the line editing's own
// (MakeLineSettings). The
// terminal is held from the open, as the screen holds it: a break during a
// file's wait or pass ends the run before any question is asked, and every
// way out gives the settings back.
int LineTerminal::Open(const char* path, int descriptor) {
  struct termios saved;
  int error = OpenControllingTerminal(fd_, saved, path, descriptor);
  if (error != 0) return error;
  const struct termios lines = MakeLineSettings(saved, TerminalCharset().EightBit());
  error = HoldTerminal(fd_, saved, lines, "\n", nullptr);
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

int LineSequenceFilter::Filter(const unsigned char* bytes, int length, bool line_ends,
                               unsigned char* out) {
  int kept = 0;
  auto write_held = [&] {
    for (int i = 0; i < held_length_; ++i) out[kept++] = held_[i];
    held_length_ = 0;
  };
  for (int i = 0; i < length; ++i) {
    const unsigned char byte = bytes[i];
    int keys[8];
    int key_count = 0;
    for (int key = decoder_.Feed(byte); key != kNoKeyYet; key = decoder_.Queued())
      if (key_count < 8) keys[key_count++] = key;
    if (decoder_.TookAfresh()) {
      // What was open was cut off by this byte: a sequence is dropped, and
      // so are a broken character's bytes, which the byte after it would
      // otherwise seem to finish. The byte starts afresh.
      held_length_ = 0;
      sequence_ = false;
    }
    if (decoder_.InSequence()) sequence_ = true;
    if (!sequence_ && held_length_ < static_cast<int>(sizeof held_)) held_[held_length_++] = byte;
    if (decoder_.InSequence() || decoder_.InCharacter()) continue;
    if (sequence_) {
      held_length_ = 0;
      for (int k = 0; k < key_count; ++k) {
        if (keys[k] == 8 || (keys[k] >= 32 && keys[k] < 127))
          out[kept++] = static_cast<unsigned char>(keys[k]);
        if (keys[k] == 3) break_key_ = true;  // Ctrl-C in an extended form
      }
    }
    write_held();
    sequence_ = false;
  }
  if (line_ends) {
    if (sequence_) held_length_ = 0;
    write_held();
    sequence_ = false;
    decoder_ = KeyDecoder(charset_);
  }
  return kept;
}

LineReading::Echo LineReading::Take(unsigned char* bytes, int length, bool& taken) {
  taken = true;
  Echo echo = Echo::kAsIs;
  int start = 0;
  if (after_cr_ && length > 0 && bytes[0] == '\r') {
    start = 1;  // the LF (handed over as CR) of a CR LF pair
    echo = Echo::kWipe;
  }
  after_cr_ = false;
  if (start == length) {
    taken = false;
    return echo;
  }
  const bool first_piece = !within_line_;
  const unsigned char last = bytes[length - 1];
  within_line_ = last != '\n' && last != '\r';
  if (!within_line_) {
    --length;
    enter_pending_ = true;
    after_cr_ = last == '\n';
    if (last == '\r') echo = Echo::kWipeToNewRow;
  }
  // The line's bytes go through the filter a chunk at a time.
  bool first = first_piece;
  int at = start;
  for (;;) {
    const int chunk = length - at < kChunk ? length - at : kChunk;
    const bool last_chunk = at + chunk >= length;
    const bool ends = last_chunk && !within_line_;
    const int kept = sequences_.Filter(bytes + at, chunk, ends, filtered_);
    keys_.Take(filtered_, kept, first, !ends);
    if (last_chunk) return echo;
    first = false;
    at += chunk;
  }
}

void LineReading::EndWithinLine() {
  if (!within_line_) return;
  within_line_ = false;
  enter_pending_ = true;
  const int kept = sequences_.Filter(filtered_, 0, true, filtered_);
  keys_.Take(filtered_, kept, false, false);
}

int LineReading::Next() {
  const int key = keys_.Next();
  if (key != kNoKeyYet) return key;
  if (!enter_pending_) return kNoKeyYet;
  enter_pending_ = false;
  return kCR;  // Enter
}

void LineTerminal::ReadLine() {
  const bool first_piece = !reading_.WithinLine();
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
      reading_.EndWithinLine();
      return;
    }
    bool taken = false;
    const LineReading::Echo echo = reading_.Take(line_, static_cast<int>(n), taken);
    if (echo != LineReading::Echo::kAsIs) WipeEcho(echo == LineReading::Echo::kWipeToNewRow);
    // Ctrl-C sent as a sequence raised no signal; the line editing held it
    // until the line was handed over, and it breaks now, shown as the line
    // editing shows the interrupt key.
    if (reading_.TakeBreakKey()) {
      static const unsigned char kShown[] = {'^', 'C'};
      WriteAll(fd_, kShown, sizeof kShown);
      NoteBreak();
      return;
    }
    if (!taken) continue;
    if (!reading_.WithinLine()) question_length_ = 0;
    // The terminal echoed the line, and its end starts a fresh row.
    NoteTerminalShows(!reading_.WithinLine(), true);
    return;
  }
}

// The terminal echoed an LF as "^M" (CR, to tell it from Enter) and left the
// cursor after it: that is wiped, and for a line ended by it a fresh row
// begun, unless more was typed already, whose echo has gone on from there.
void LineTerminal::WipeEcho(bool new_row) {
  struct pollfd more = {fd_, POLLIN, 0};
  if (::poll(&more, 1, 0) > 0) return;
  static const unsigned char kWipeToNewRow[] = {'\b', '\b', ' ', ' ', '\n'};
  static const unsigned char kWipe[] = {'\b', '\b', ' ', ' ', '\b', '\b'};
  if (new_row)
    WriteAll(fd_, kWipeToNewRow, sizeof kWipeToNewRow);
  else
    WriteAll(fd_, kWipe, sizeof kWipe);
}

int LineTerminal::ReadKey() {
  for (;;) {
    const int key = reading_.Next();
    if (key != kNoKeyYet) {
      echoing_ = true;
      if (key == kCR) entered_ = true;
      return key;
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
  reading_ = LineReading();
  if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
}

}  // namespace zymro
