// The colour text console: an 80x25 screen of cells kept by the program
// itself, the keyboard, and the line editor that typed answers go through.
//
// The Console is the model; a Terminal (terminal/terminal.h) shows it and
// supplies keys: the real terminal (TtyTerminal), the line terminal, the
// batch terminal, or a terminal in memory in the tests. Writing, wrapping
// and scrolling happen here, never in the terminal, so the screen is the
// same whatever the terminal does. The break key and the end of the input
// end the run from here, through the run control it is handed; on a
// terminal the console is also the run's break check (run/run_control.h).
#pragma once

#include <cstdint>

#include "base/bounded_string.h"
#include "run/run_control.h"
#include "terminal/terminal.h"

namespace zymro {

class Console : public RunControl::BreakCheck {
 public:
  Console(Terminal& terminal, const RunControl& run) : terminal_(terminal), run_(run) {}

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
  // Shows the screen now (a write, a clear and a key read do it too, and
  // the ways out of the run), and starts the next changes afresh.
  void Present();
  // Ends the run as the break key does ("^C", a new line, exit code 255)
  // when the key was pressed since the last look; returns otherwise. For
  // work that writes nothing to the console for a while, such as a file
  // read that blocks or a long pass over a file.
  void CheckBreak() override { TestBreak(); }

 private:
  void AddWritten(unsigned char byte);
  void Put(unsigned char byte);
  void LineFeed();
  void TestBreak();
  [[noreturn]] void EndAtEndOfInput();
  int ReadKey();
  void RunLineEditor();
  void EraseLast();
  bool Recall();
  int ReadLineInto(unsigned char* dest, int capacity);

  Terminal& terminal_;
  const RunControl& run_;
  Screen screen_;
  std::uint8_t startup_colour_ = kDefaultForeground;
  std::uint8_t colour_ = kDefaultForeground;

  // The line editor. The buffer keeps the last entered line with its CR LF
  // between lines: that is the template that Ctrl-D and Ctrl-F recall from.
  static constexpr int kLineLimit = kLineEditorLimit;
  unsigned char line_[128] = {};
  int line_length_ = 0;
  int template_end_ = 0;
  int pending_ = 0;  // next pending byte of line_
  int pending_end_ = 0;
  bool breaking_ = false;
};

}  // namespace zymro
