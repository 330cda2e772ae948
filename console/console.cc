/*
 * Turns bytes into changes of a screen kept in memory, and keys into edited lines. Put changes the
 * cells and the cursor and logs the text; Present hands the gathered changes to the terminal and
 * then clears them. ConsoleWrite shows its text and then looks for the break key, and since the
 * line editor echoes through it, typing can end the run too. Readers take the bytes of line_ from
 * pending_ up to pending_end_, and start the editor when none are left.
 */
#include "console/console.h"

#include <cstring>

#include "base/control_codes.h"

namespace zymro {

// ---- Writing -------------------------------------------------------------

void Console::Present() {
  terminal_.Present(screen_);
  // What the terminal now shows is no longer a change.
  screen_.dirty_rows = 0;
  screen_.cleared = false;
  screen_.bells = 0;
  screen_.written_length = 0;
}

// A line terminal reads what was written as lines (Screen::written).
void Console::AddWritten(unsigned char byte) {
  // A full log is shown and so emptied first. That frame still lacks this byte's cell or scroll,
  // which comes with the next one.
  if (screen_.written_length == Screen::kWrittenCapacity) Present();
  screen_.written[screen_.written_length++] = byte;
}

void Console::LineFeed() {
  AddWritten('\n');
  if (screen_.row < kRows) {
    ++screen_.row;
    return;
  }
  // On the bottom row the cursor stays and the rows move up instead. The column is left alone; a
  // CR resets it.
  std::memmove(&screen_.cells[0], &screen_.cells[1], sizeof(screen_.cells[0]) * (kRows - 1));
  for (Cell& cell : screen_.cells[kRows - 1]) cell = Cell{' ', colour_};
  screen_.MarkAllChanged();
}

void Console::Put(unsigned char byte) {
  screen_.untouched = false;
  switch (byte) {
    case kBell:
      ++screen_.bells;
      return;
    case kBackspace:
      // Stops at column 1 and never climbs to the row above, so erasing across a wrap leaves the
      // old glyph there.
      if (screen_.column > 1) --screen_.column;
      return;
    case kCR:
      screen_.column = 1;
      return;
    case kLF:
      LineFeed();
      return;
    default:
      break;
  }
  AddWritten(byte);
  screen_.cells[screen_.row - 1][screen_.column - 1] = Cell{byte, colour_};
  screen_.MarkChanged(screen_.row, screen_.column, screen_.column);
  // Wrapping at once keeps the column within 1 to 80, which the cell index above relies on.
  if (screen_.column < kColumns) {
    ++screen_.column;
  } else {
    screen_.column = 1;
    LineFeed();
  }
}

void Console::ConsoleWrite(Text text) {
  for (int i = 1; i <= text.length(); ++i) Put(text.at(i));
  Present();
  TestBreak();
}

void Console::ConsoleWrite(unsigned char byte) { ConsoleWrite(Text(&byte, 1)); }

void Console::ConsoleNewLine() {
  static const unsigned char kNewLine[] = {kCR, kLF};
  ConsoleWrite(Text(kNewLine, 2));
}

void Console::ClearScreen() {
  for (auto& row : screen_.cells)
    for (Cell& cell : row) cell = Cell{' ', colour_};
  screen_.column = 1;
  screen_.row = 1;
  screen_.untouched = false;
  screen_.cleared = true;
  screen_.MarkAllChanged();
  Present();
}

void Console::MoveCursor(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  screen_.column = column;
  screen_.row = row;
}

void Console::SetTextColor(int number) {
  // Only the low eight bits count. From 16 up, the low four give the colour and blinking is added:
  // 44 becomes 12 with kBlink.
  number &= 0xFF;
  if (number >= 16)
    colour_ = static_cast<std::uint8_t>((number & 15) | kBlink);
  else
    colour_ = static_cast<std::uint8_t>(number);
}

void Console::RestoreTextColor() { colour_ = startup_colour_; }

// ---- The break key -------------------------------------------------------

void Console::TestBreak() {
  // breaking_ stops the recursion: writing "^C" below comes back here.
  if (breaking_ || !terminal_.TakeBreak()) return;
  breaking_ = true;
  terminal_.DiscardTypeAhead();
  ConsoleWrite("^C");
  ConsoleNewLine();
  run_.EndProgram(255);
}

// The end of the input is the end of the run: nobody is left to answer.
void Console::EndAtEndOfInput() {
  const InputEnd end = terminal_.EndOfInput();
  NoteFailure(Text(end.input), Text(end.cause));
  run_.EndWithReason(1);
}

// A key for the line editor; the break key and the end of the input end the
// run from here. Whatever else the terminal gives (kWoken, kKeyWithoutCode)
// the editor passes over.
int Console::ReadKey() {
  // MoveCursor shows nothing itself, so the cursor's place must be shown before waiting. The break
  // is tested before the end of the input, so it wins if both are there.
  Present();
  int key = terminal_.ReadKey();
  TestBreak();
  if (key == kInputEnded) EndAtEndOfInput();
  return key;
}

// ---- The line editor -----------------------------------------------------

void Console::EraseLast() {
  // The byte stays in line_, where Recall can still find it.
  if (line_length_ == 0) return;
  --line_length_;
  static const unsigned char kErase[] = {kBackspace, ' ', kBackspace};
  ConsoleWrite(Text(kErase, 3));
}

// The line and its template share line_: after "Smith", typing "Jo" leaves "Joith", so recall goes
// on with "ith". The stored CR stops it.
bool Console::Recall() {
  if (line_length_ >= kLineLimit || line_length_ >= template_end_) return false;
  unsigned char byte = line_[line_length_];
  if (byte < 32) return false;
  ++line_length_;
  ConsoleWrite(byte);
  return true;
}

void Console::RunLineEditor() {
  line_length_ = 0;
  for (;;) {
    int key = ReadKey();
    if (key >= 32 && key <= 255) {
      if (line_length_ >= kLineLimit) continue;
      line_[line_length_++] = static_cast<unsigned char>(key);
      if (line_length_ > template_end_) template_end_ = line_length_;
      ConsoleWrite(static_cast<unsigned char>(key));
      continue;
    }
    switch (key) {
      case 8:   // Backspace
      case 19:  // Ctrl-S
        EraseLast();
        break;
      case 27:  // Esc
      case 1:   // Ctrl-A
        while (line_length_ > 0) EraseLast();
        break;
      case 4:  // Ctrl-D
        Recall();
        break;
      case 6:  // Ctrl-F
        while (Recall()) {
        }
        break;
      case kCR: {
        line_[line_length_] = kCR;
        line_[line_length_ + 1] = kLF;
        template_end_ = line_length_ + 2;
        pending_ = 0;
        pending_end_ = line_length_ + 2;
        static const unsigned char kEnter[] = {kCR, kLF};
        ConsoleWrite(Text(kEnter, 2));
        return;
      }
      default:  // other control bytes and keys without a character code
        break;
    }
  }
}

int Console::ReadLineInto(unsigned char* dest, int capacity) {
  int taken = 0;
  while (taken < capacity) {
    // Bytes left by ConsoleReadChar go first: once 'Y' and 'e' of "Yes!" are read, this gives "s!"
    // without a new edit.
    if (pending_ >= pending_end_) RunLineEditor();
    if (line_[pending_] == kCR) break;
    dest[taken++] = line_[pending_++];
  }
  while (pending_ < pending_end_ && line_[pending_] != kCR) ++pending_;
  if (pending_ < pending_end_) ++pending_;  // the CR
  if (pending_ < pending_end_ && line_[pending_] == kLF) ++pending_;
  return taken;
}

// The line's end is delivered too: an empty line gives 13, then 10.
unsigned char Console::ConsoleReadChar() {
  if (pending_ >= pending_end_) RunLineEditor();
  return line_[pending_++];
}

}  // namespace zymro
