// The colour text console: an 80x25 screen of cells kept by the program
// itself, the keyboard, and the line editor that typed answers go through.
//
// The Console is the model; a Terminal shows it and supplies keys. The real
// terminal (TtyTerminal) draws on the controlling terminal; tests use a
// MemoryTerminal. Writing, wrapping and scrolling happen here, never in the
// terminal, so the screen is the same whatever the terminal does.
#pragma once

#include <cstdint>

#include "shared/bounded_string.h"
#include "shared/key_decoder.h"

namespace zymro {

constexpr int kColumns = 80;
constexpr int kRows = 25;

// A colour byte: bits 0-3 the foreground (PC palette 0 to 15), bit 4 set for
// the terminal's own default foreground (the start-up colour), bit 7 blink.
// The background is always the terminal's default and is not stored.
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
  int bells = 0;                 // bells rung since last shown

  const Cell& at(int column_number, int row_number) const {
    return cells[row_number - 1][column_number - 1];
  }
};

// Keys beyond the character codes 0 to 255.
constexpr int kBreakKey = -3;  // the reader was woken by the break key

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Makes the terminal show the screen; clears its dirty rows, bells and
  // cleared flag.
  virtual void Present(Screen& screen) = 0;
  // Blocks for the next key: 0 to 255, kKeyWithoutCode, or kBreakKey.
  virtual int ReadKey() = 0;
  // True once after the break key was pressed; clears the flag.
  virtual bool TakeBreak() = 0;
  // Drops every key typed and not yet read.
  virtual void DiscardTypeAhead() = 0;
};

class Console {
 public:
  explicit Console(Terminal& terminal) : terminal_(terminal) {}

  void ClearScreen();
  void MoveCursor(int column, int row);
  void SetTextColor(int number);
  void RestoreTextColor();
  void ConsoleWrite(Text text);
  void ConsoleWrite(unsigned char byte);
  void ConsoleWrite(const char* text) { ConsoleWrite(Text(text)); }
  template <int C>
  void ConsoleWrite(const BoundedString<C>& text) {
    ConsoleWrite(Text(text));
  }
  void ConsoleNewLine();
  template <int C>
  void ConsoleReadLine(BoundedString<C>& field) {
    unsigned char bytes[C];
    int length = ReadLineInto(bytes, C);
    field = Text(bytes, length);
  }
  unsigned char ConsoleReadChar();

  const Screen& screen() const { return screen_; }
  std::uint8_t current_colour() const { return colour_; }
  std::uint8_t startup_colour() const { return startup_colour_; }
  // Shows the screen now, for the ways out of the run.
  void Present() { terminal_.Present(screen_); }
  // Ends the run as the break key does ("^C", a new line, exit code 255)
  // when the key was pressed since the last look; returns otherwise. For
  // work that writes nothing to the console for a while, such as a file
  // read that blocks or a long pass over a file.
  void CheckBreak() { TestBreak(); }

 private:
  void Put(unsigned char byte);
  void LineFeed();
  void TestBreak();
  int ReadKey();
  void RunLineEditor();
  void EraseLast();
  bool Recall();
  int ReadLineInto(unsigned char* dest, int capacity);

  Terminal& terminal_;
  Screen screen_;
  std::uint8_t startup_colour_ = kDefaultForeground;
  std::uint8_t colour_ = kDefaultForeground;

  // The line editor. The buffer keeps the last entered line with its CR LF
  // between lines: that is the template that Ctrl-D and Ctrl-F recall from.
  static constexpr int kLineLimit = 126;
  unsigned char line_[128] = {};
  int line_length_ = 0;
  int template_end_ = 0;
  int pending_ = 0;  // next pending byte of line_
  int pending_end_ = 0;
  bool breaking_ = false;
};

// A terminal in memory, for tests: keys come from a script, and the break key
// is a scripted key of its own (kBreakKey).
class MemoryTerminal : public Terminal {
 public:
  void Present(Screen& screen) override;
  int ReadKey() override;
  bool TakeBreak() override;
  void DiscardTypeAhead() override;

  // Queues keys: character codes, kKeyWithoutCode or kBreakKey.
  void Type(Text bytes);
  void TypeKey(int key);
  void PressBreak() { break_pressed_ = true; }  // as if pressed just now
  int presents() const { return presents_; }
  int bells() const { return bells_; }
  int keys_left() const { return key_count_ - next_key_; }

 private:
  int keys_[4096] = {};
  int key_count_ = 0;
  int next_key_ = 0;
  bool break_pressed_ = false;
  int presents_ = 0;
  int bells_ = 0;
};

}  // namespace zymro
