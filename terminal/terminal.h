// The screen the console keeps, and the interface of a terminal that shows
// it and supplies its keys. The terminals include this and nothing else of
// the console, so that they stay below it.
#pragma once

#include <cstdint>

namespace zymro {

constexpr int kColumns = 80;
constexpr int kRows = 25;

// The line editor keeps at most this many characters of an answer; a
// character typed beyond them is dropped, and Backspace erases the last one
// kept. A terminal that delivers whole lines (batch, line mode) folds a long
// line into what the editor would keep of it.
constexpr int kLineEditorLimit = 126;

// A colour byte: bits 0-3 the foreground (PC palette 0 to 15), bit 4 set for
// the terminal's own default foreground (the start-up colour), bit 7 blink.
// The background is not stored: a terminal that shows colours draws every
// cell on black, as the DOS screen is.
constexpr std::uint8_t kDefaultForeground = 0x10;
constexpr std::uint8_t kBlink = 0x80;

struct Cell {
  unsigned char byte = ' ';
  std::uint8_t colour = kDefaultForeground;
  bool operator==(const Cell& other) const = default;
};

struct Screen {
  Cell cells[kRows][kColumns];  // [row - 1][column - 1]
  int column = 1;
  int row = 1;
  // Nothing has been drawn yet: the terminal still shows what it showed
  // before the program started, and the cursor is wherever it was.
  bool untouched = true;
  // The screen was cleared since the terminal last showed it.
  bool cleared = false;
  std::uint32_t dirty_rows = 0;  // bit r - 1: row r changed since last shown
  // The columns of a changed row that changed, from the first to the last;
  // they say something only for the rows whose bit is set.
  std::uint8_t dirty_from[kRows] = {};
  std::uint8_t dirty_to[kRows] = {};
  int bells = 0;  // bells rung since last shown
  // The text written since last shown, for a terminal that shows lines, not
  // the screen: each byte placed on the screen, and '\n' wherever the cursor
  // went down a row (a line feed, or a row filled up); the other control
  // codes and the cursor's moves leave nothing. It never holds more than
  // its capacity: the screen is shown before it would.
  static constexpr int kWrittenCapacity = 512;
  unsigned char written[kWrittenCapacity] = {};
  int written_length = 0;

  // Notes that the cells from column from to column to of the row changed.
  void MarkChanged(int row_number, int from, int to) {
    const std::uint32_t bit = 1u << (row_number - 1);
    std::uint8_t& first = dirty_from[row_number - 1];
    std::uint8_t& last = dirty_to[row_number - 1];
    if ((dirty_rows & bit) == 0) {
      first = static_cast<std::uint8_t>(from);
      last = static_cast<std::uint8_t>(to);
      dirty_rows |= bit;
      return;
    }
    if (from < first) first = static_cast<std::uint8_t>(from);
    if (to > last) last = static_cast<std::uint8_t>(to);
  }
  void MarkAllChanged() {
    for (int r = 1; r <= kRows; ++r) MarkChanged(r, 1, kColumns);
  }

  const Cell& at(int column_number, int row_number) const {
    return cells[row_number - 1][column_number - 1];
  }
};

// What ReadKey gives besides the character codes 0 to 255 and the key
// decoder's kKeyWithoutCode (-1) and kNoKeyYet (-2).
//
// The read was woken without a key. It means nothing by itself: the break
// key is told only by TakeBreak(), which the console asks after every read.
constexpr int kWoken = -3;
// The input has ended and no key will come again; EndOfInput() says which
// input and why. The console then ends the run.
constexpr int kInputEnded = -4;

// Which input ended and why, for the reason line on standard error.
struct InputEnd {
  const char* input;  // "standard input"
  const char* cause;  // "ended before every question was answered"
};

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Makes the terminal show the screen: what changed since the last time
  // (the dirty rows, the bells, the cleared flag, the text written), which
  // the console clears after. A full frame drawn anew (after a stop, say)
  // needs none of it. The console calls it after every write (each
  // ConsoleWrite and ConsoleNewLine, whatever its length), after a clear,
  // before every key it reads, when Screen::written is full, and on the way
  // out of the run; so it comes often, with few changes each time, and must
  // not wait for anything but the output.
  virtual void Present(const Screen& screen) = 0;
  // Blocks for the next key: 0 to 255, kKeyWithoutCode, kWoken or
  // kInputEnded.
  virtual int ReadKey() = 0;
  // True once after the break key was pressed (or the terminal hung up,
  // which ends the run the same way); clears the flag.
  virtual bool TakeBreak() = 0;
  // Drops every key typed and not yet read.
  virtual void DiscardTypeAhead() = 0;
  // After ReadKey gave kInputEnded: which input ended and why. A terminal
  // whose input ends only when the user ends it needs no other answer.
  virtual InputEnd EndOfInput() const {
    return {"the terminal", "ended before every question was answered"};
  }
};

}  // namespace zymro
