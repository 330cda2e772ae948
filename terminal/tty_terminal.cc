#include "terminal/tty_terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/charset.h"
#include "base/write_all.h"
#include "terminal/terminal_hold.h"
#include "terminal/tty_settings.h"

namespace zymro {
namespace {

// The key read, or kWoken for Ctrl-C that a terminal in an extended
// keyboard mode sends as a sequence (key_decoder.h): that raises no
// signal, so the decoder's 3 breaks as the signal does.
int GivenKey(int key) {
  if (key != 3) return key;
  NoteBreak();
  return kWoken;
}

// How long an open escape sequence waits for its next byte: a remote link
// may deliver the bytes of one key up to 100 ms apart, and a lone Esc must
// still act within 150 ms.
constexpr int kEscapeWaitMs = 120;
// A byte that comes later than this after an ESC came after a pause: a
// terminal sends the bytes of a key (an Alt combination among them) in one
// piece, and no one types two keys this close together.
constexpr int kOnePieceMs = 10;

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

// A shown colour's mark that the cell is drawn on black (with colours on,
// every cell of the screen is); without it, on the terminal's own
// background. Kept apart from the console's colour bits.
constexpr std::uint8_t kOnBlack = 0x40;

// What a terminal does, by the start of its TERM name: one row a name.
// Without background-colour erase, a terminal fills what it erases with its
// own background whatever the pen, so the screen's blanks are written as
// spaces on black; a monochrome one gets no colour, as with NO_COLOR.
struct TermTraits {
  const char* prefix;
  bool erases_in_pen;  // background-colour erase
  bool colour;
};
// Longer names before the shorter ones they begin with; the first match
// decides, and a name matching no row erases in the pen and takes colour.
constexpr TermTraits kTermTraits[] = {
    {"screen-256color-bce", true, true},
    {"screen-bce", true, true},
    {"screen", false, true},  // and screen.xterm-256color, screen-256color, ...
    {"tmux", false, true},
    {"ansi-m", true, false},
    {"ansi", false, true},
    {"xterm-mono", true, false},
    {"rxvt-m", true, false},
    {"vt52", false, false},
    {"vt100", false, false},
    {"vt102", false, false},
    {"vt220", false, false},
};

TermTraits TraitsOf(const char* term) {
  if (term != nullptr) {
    for (const TermTraits& traits : kTermTraits)
      if (std::strncmp(term, traits.prefix, std::strlen(traits.prefix)) == 0) return traits;
  }
  return {"", true, true};
}

}  // namespace

int TtyTerminal::Open(const char* program_name, const char* path, int descriptor) {
  program_name_ = program_name != nullptr ? program_name : program_invocation_short_name;
  struct termios found;
  if (const int error = OpenControllingTerminal(fd_, found, path, descriptor); error != 0) return error;
  settings_ = MakeTtySettings(found);
  decoder_.SetEraseByte(settings_.erase);
  const char* no_colour = std::getenv("NO_COLOR");
  const TermTraits traits = TraitsOf(std::getenv("TERM"));
  no_colour_ = (no_colour != nullptr && no_colour[0] != '\0') || !traits.colour;
  // Blanks are written only when they must show black and the terminal would
  // erase them in its own background.
  paint_blanks_ = !no_colour_ && !traits.erases_in_pen;

  int error = HoldTerminal(fd_, settings_.found, settings_.raw, "\r\n", program_name_);
  if (error != 0) {
    // No terminal to take after all: the run goes on without one.
    ::close(fd_);
    fd_ = -1;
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
  ReleaseTerminal();
  if (started_) SayWindowTooSmall();
  open_ = false;
}

// Only when something was hidden: a window of 80x24 shows all of a run that
// never draws on row 25.
void TtyTerminal::SayWindowTooSmall() {
  if (!hidden_ || (rows_ >= kRows && columns_ >= kColumns)) return;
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
  const int rows = rows_;
  const int columns = columns_;
  struct winsize size;
  if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows_ = size.ws_row;
    columns_ = size.ws_col;
  } else {
    // A size the kernel does not know: taken as the screen's own.
    rows_ = kRows;
    columns_ = kColumns;
  }
  // What a window of another size hid is found anew by the full frame that
  // follows.
  if (rows_ != rows || columns_ != columns) hidden_ = false;
}

// Notes a cell that is not blank (the program drew it) outside the window:
// among the cells changed since the last frame, or all of them on a full one.
void TtyTerminal::NoteHidden(const Screen& screen, int top, int visible, int width, bool full) {
  if (hidden_ || (visible >= kRows && width >= kColumns)) return;
  for (int row = 1; row <= kRows; ++row) {
    int first = 1;
    int last = kColumns;
    if (!full) {
      if ((screen.dirty_rows & (1u << (row - 1))) == 0) continue;
      first = screen.dirty_from[row - 1];
      last = screen.dirty_to[row - 1];
    }
    // On a row in view, only the columns past the window's width are hidden.
    if (row > top && row <= top + visible && first <= width) first = width + 1;
    for (int column = first; column <= last; ++column) {
      if (Shown(screen.cells[row - 1][column - 1]).byte != ' ') {
        hidden_ = true;
        return;
      }
    }
  }
}

// ---- Output --------------------------------------------------------------

void TtyTerminal::Flush() {
  if (out_length_ == 0) return;
  NoteTerminalShows(false, false);  // not known while the bytes go out
  WriteAll(fd_, out_, out_length_);
  out_length_ = 0;
  // Only the terminal's own pen is plain: a pen on black is reset when the
  // terminal is given back.
  NoteTerminalShows(cursor_row_ != 0 && cursor_column_ == 1, colour_ == kDefaultForeground);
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
  if ((colour & kOnBlack) != 0) {
    // On black the start-up colour is the light grey of the DOS screen: the
    // terminal's own foreground may be dark.
    Emit(";");
    EmitNumber((colour & kDefaultForeground) != 0 ? kAnsiForeground[7]
                                                  : kAnsiForeground[colour & 15]);
    Emit(";40");
  }
  if ((colour & kBlink) != 0) Emit(";5");
  Emit("m");
  colour_ = colour;
}

Cell TtyTerminal::Shown(const Cell& cell) const {
  // A blank shows only its background, the same for every blank.
  if (cell.byte == ' ' || cell.byte == 0) return Blank();
  if (no_colour_)
    return Cell{cell.byte, static_cast<std::uint8_t>(kDefaultForeground | (cell.colour & kBlink))};
  return Cell{cell.byte, static_cast<std::uint8_t>(cell.colour | kOnBlack)};
}

Cell TtyTerminal::Blank() const {
  return Cell{' ', static_cast<std::uint8_t>(no_colour_ ? kDefaultForeground
                                                        : kDefaultForeground | kOnBlack)};
}

// Erases the window: with colours on, the screen's 80x25 cells on black and
// the rest of a larger window in the terminal's own colours. Each erase takes
// the background of the pen in force, as terminals do.
void TtyTerminal::EmitClear() {
  const Cell blank = Blank();
  colour_ = -1;
  EmitColour(blank.colour);
  Emit("\033[H\033[2J");
  cursor_row_ = 1;
  cursor_column_ = 1;
  if (no_colour_ || (rows_ <= kRows && columns_ <= kColumns)) return;
  EmitColour(kDefaultForeground);
  if (columns_ > kColumns) {
    for (int row = 1; row <= kRows && row <= rows_; ++row) {
      EmitMove(row, kColumns + 1);
      Emit("\033[K");
    }
  }
  if (rows_ > kRows) {
    EmitMove(kRows + 1, 1);
    Emit("\033[J");
  }
}

void TtyTerminal::SkipBlanks(int row, int column) {
  // A few blanks the terminal shows already are shorter to write again than
  // a cursor move over them; they look the same in whatever colour is set.
  constexpr int kMostBlanks = 4;
  const int gap = column - cursor_column_;
  if (row != cursor_row_ || gap <= 0 || gap > kMostBlanks) return;
  // A blank goes out in the pen set, which is the blanks' own only when it
  // has their background.
  const Cell blank = Blank();
  if (colour_ < 0 || (colour_ & kOnBlack) != (blank.colour & kOnBlack)) return;
  for (int c = cursor_column_; c < column; ++c)
    if (!(front_[row + top_ - 1][c - 1] == blank)) return;
  for (int c = cursor_column_; c < column; ++c) Emit(" ", 1);
  cursor_column_ = column;
}

void TtyTerminal::Draw(const Screen& screen, bool full) {
  screen_ = &screen;
  if (screen.untouched) return;
  if (!started_) {
    started_ = true;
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
    EmitClear();
    // Where the erase left the terminal's own background, every cell is
    // taken as not yet shown, so the frame writes each one, blank or not.
    const Cell erased = paint_blanks_ ? Cell{0, 0} : Blank();
    for (auto& row : front_)
      for (Cell& cell : row) cell = erased;
    full = true;
  }
  const int width = columns_ < kColumns ? columns_ : kColumns;
  NoteHidden(screen, top, visible, width, full);
  for (int row = top + 1; row <= top + visible; ++row) {
    int first = 1;
    int last = width;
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
      // A blank looks the same in any colour of its background: it goes out
      // in the pen set, when that has the background.
      if (cell.byte != ' ' || colour_ < 0 || (colour_ & kOnBlack) != (cell.colour & kOnBlack))
        EmitColour(cell.colour);
      unsigned char glyph[3];
      int length = TerminalCharset().Glyph(cell.byte, glyph);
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
  for (; bells_ > 0; --bells_) Emit("\a");
  EmitMove(screen.row - top, screen.column <= columns_ ? screen.column : columns_);
}

void TtyTerminal::Present(const Screen& screen) {
  // Bells rung while the terminal cannot be taken ring once it is again.
  bells_ += screen.bells;
  if (RetakeTerminal() < 0) return;
  const bool full = TakeRedraw();
  if (full) QuerySize();
  Draw(screen, full);
  Flush();
}

// ---- Input ---------------------------------------------------------------

// A terminal that fails or hangs up (closed with SIGHUP ignored, as nohup
// leaves it) leaves nobody to answer: its input has ended, as in line mode.
int TtyTerminal::ReadKey() {
  for (;;) {
    if (ended_) return kInputEnded;
    if (BreakPending()) return kWoken;
    // Continued after a stop, the terminal is taken again and drawn anew at
    // once, without waiting for a key.
    RetakeTerminal();
    if (RedrawPending() && screen_ != nullptr) Present(*screen_);
    // A prompt whose cursor is past the window's edge hides the typing.
    if (screen_ != nullptr && screen_->column > columns_) hidden_ = true;
    int key = decoder_.Queued();
    if (key != kNoKeyYet) return GivenKey(key);
    while (input_next_ < input_end_) {
      unsigned char byte = input_[input_next_];
      if (input_next_ < input_typed_before_) byte = AsTyped(settings_.found, byte);
      ++input_next_;
      key = decoder_.Feed(byte);
      if (key != kNoKeyYet) return GivenKey(key);
    }
    // With a sequence open, the rest of it is looked for at once and then a
    // while longer; what comes only then comes after a pause. A signal
    // handler writes to the wake pipe: a break, a redraw or a continue that
    // comes just before the wait ends it too.
    int wait = -1;
    if (decoder_.Pending()) wait = waited_ ? kEscapeWaitMs - kOnePieceMs : kOnePieceMs;
    struct pollfd ready[2] = {{fd_, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
    int n = ::poll(ready, 2, wait);
    if (n == 0) {
      if (!waited_) {
        waited_ = true;
        continue;
      }
      waited_ = false;
      key = decoder_.Timeout();
      if (key != kNoKeyYet) return GivenKey(key);
      continue;
    }
    if (n > 0 && ready[1].revents != 0) {
      ClearWakes();
      if (ready[0].revents == 0) continue;
    }
    ssize_t got = n > 0 ? ::read(fd_, input_, sizeof input_) : -1;
    if (got < 0 && errno == EINTR) continue;  // from the poll or the read
    if (got <= 0) {
      ended_ = true;
      return kInputEnded;
    }
    if (waited_) decoder_.Paused();
    waited_ = false;
    input_next_ = 0;
    input_end_ = static_cast<int>(got);
    // The first bytes read are those that were waiting when the terminal
    // was taken, until they are all read.
    input_typed_before_ = TakeTypedAhead(input_end_);
  }
}

// While nothing reads the keys (a pass over the files), that Ctrl-C is
// looked for in what has come: the bytes are read and decoded on a copy of
// the decoder, and stay to be read as keys. A pass checks for the break at
// every block it reads, so the terminal is asked only at every
// kChecksPerLook-th check: a poll each 128 bytes would double the pass's
// system calls, and 32 blocks go by in well under a millisecond.
bool TtyTerminal::TakeBreak() {
  constexpr int kChecksPerLook = 32;
  if (TakeBreakSignal()) return true;
  if (ended_ || input_next_ < input_end_ || decoder_.Pending()) return false;
  if (++checks_since_look_ < kChecksPerLook) return false;
  checks_since_look_ = 0;
  struct pollfd ready = {fd_, POLLIN, 0};
  if (::poll(&ready, 1, 0) <= 0 || (ready.revents & POLLIN) == 0) return false;
  const ssize_t got = ::read(fd_, input_, sizeof input_);
  if (got <= 0) return false;  // the next read tells the end or the error
  input_next_ = 0;
  input_end_ = static_cast<int>(got);
  input_typed_before_ = TakeTypedAhead(input_end_);
  KeyDecoder look = decoder_;
  for (int i = 0; i < input_end_; ++i) {
    const unsigned char byte =
        i < input_typed_before_ ? AsTyped(settings_.found, input_[i]) : input_[i];
    for (int key = look.Feed(byte); key != kNoKeyYet; key = look.Queued()) {
      if (key != 3) continue;
      // Taken here: what came before it is no longer typed.
      input_next_ = input_end_;
      return true;
    }
  }
  return false;
}

void TtyTerminal::DiscardTypeAhead() {
  input_next_ = input_end_ = input_typed_before_ = 0;
  waited_ = false;
  decoder_ = KeyDecoder();
  decoder_.SetEraseByte(settings_.erase);
  ::tcflush(fd_, TCIFLUSH);
  TakeTypedAhead(0x7fffffff);
}

}  // namespace zymro
