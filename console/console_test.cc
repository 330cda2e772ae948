#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/key_decoder.h"
#include "tests/support/test_support.h"

namespace zymro {
namespace {

using testing::ExitCodeOf;

class ConsoleTest : public ::testing::Test {
 protected:
  std::string RowText(int row) const { return testing::TrimmedRowText(console.screen(), row); }
  int Column() const { return console.screen().column; }
  int Row() const { return console.screen().row; }
  std::string ReadLine() {
    String255 field;
    console.ConsoleReadLine(field);
    return testing::Str(field);
  }

  testing::TestRun run;
  MemoryTerminal terminal;
  Console console{terminal, run};
};

TEST_F(ConsoleTest, WritingWrapsAndScrolls) {
  console.ClearScreen();
  console.ConsoleWrite("top");
  console.MoveCursor(1, 2);
  console.ConsoleWrite(std::string(80, 'a').c_str());
  EXPECT_EQ(Column(), 1);
  EXPECT_EQ(Row(), 3);
  console.ConsoleNewLine();
  EXPECT_EQ(Row(), 4);  // an empty row under the full one
  console.MoveCursor(80, 25);
  console.SetTextColor(12);
  console.ConsoleWrite("z");  // column 80 of row 25 scrolls at once
  EXPECT_EQ(Column(), 1);
  EXPECT_EQ(Row(), 25);
  EXPECT_EQ(RowText(1), std::string(80, 'a'));  // "top" scrolled away
  EXPECT_EQ(console.screen().at(80, 24).byte, 'z');
  EXPECT_EQ(console.screen().at(1, 25).colour, 12);  // scrolled in in the current colour
  console.ConsoleWrite("\n");
  EXPECT_EQ(Row(), 25);
  EXPECT_EQ(console.screen().at(80, 23).byte, 'z');
}

TEST_F(ConsoleTest, ControlBytesMoveTheCursor) {
  console.ClearScreen();
  console.ConsoleWrite("abc\x08\x08X");
  EXPECT_EQ(RowText(1), "aXc");
  console.ConsoleWrite("\r");
  EXPECT_EQ(Column(), 1);
  console.ConsoleWrite("\x08\x07");
  EXPECT_EQ(Column(), 1);
  console.Present();
  EXPECT_EQ(terminal.bells(), 1);
  console.ConsoleWrite("\n");
  EXPECT_EQ(Row(), 2);
  EXPECT_EQ(Column(), 1);
}

// A terminal that keeps what each frame brought: the text written, as the
// console tells it, and the rows it said had changed.
class FrameTerminal final : public MemoryTerminal {
 public:
  void Present(const Screen& screen) override {
    MemoryTerminal::Present(screen);
    written.emplace_back(reinterpret_cast<const char*>(screen.written),
                         static_cast<std::size_t>(screen.written_length));
    dirty_rows.push_back(screen.dirty_rows);
  }
  std::vector<std::string> written;
  std::vector<std::uint32_t> dirty_rows;
};

// Each frame brings only what changed since the last one: the console, not
// the terminal, starts the changes afresh. What was written comes as lines,
// a row filled up ending one as a line feed does, and a write longer than
// the log is shown in pieces, none of it lost.
TEST_F(ConsoleTest, EachFrameBringsWhatWasWrittenSinceTheLastAsLines) {
  FrameTerminal frames;
  Console con(frames, run);
  con.ClearScreen();
  con.ConsoleWrite("ab\ac\r\n");
  con.ConsoleWrite(std::string(82, 'w').c_str());
  con.Present();
  con.MoveCursor(5, 9);
  con.ConsoleWrite(std::string(600, 'x').c_str());
  ASSERT_EQ(frames.written.size(), 6u);
  EXPECT_EQ(frames.written[0], "");
  EXPECT_EQ(frames.written[1], "abc\n");
  EXPECT_EQ(frames.written[2], std::string(80, 'w') + "\nww");
  EXPECT_EQ(frames.written[3], "");  // nothing new
  EXPECT_EQ(frames.written[4] + frames.written[5],
            std::string(76, 'x') + "\n" + std::string(80, 'x') + "\n" + std::string(80, 'x') +
                "\n" + std::string(80, 'x') + "\n" + std::string(80, 'x') + "\n" +
                std::string(80, 'x') + "\n" + std::string(80, 'x') + "\n" + std::string(44, 'x'));
  EXPECT_EQ(frames.written[4].size(), static_cast<std::size_t>(Screen::kWrittenCapacity));
  EXPECT_EQ(frames.dirty_rows[1], 1u);
  EXPECT_EQ(frames.dirty_rows[2], 0b110u);
  EXPECT_EQ(frames.dirty_rows[3], 0u);
  EXPECT_EQ(frames.bells(), 1);
}

TEST_F(ConsoleTest, MoveCursorOutsideTheScreenIsIgnored) {
  console.MoveCursor(5, 6);
  for (auto [c, r] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}, {255, 255}}) {
    console.MoveCursor(c, r);
    EXPECT_EQ(Column(), 5);
    EXPECT_EQ(Row(), 6);
  }
  console.MoveCursor(80, 25);
  EXPECT_EQ(Column(), 80);
}

TEST_F(ConsoleTest, Colours) {
  EXPECT_EQ(console.current_colour(), kDefaultForeground);
  console.ClearScreen();  // before any colour: the start-up colour
  EXPECT_EQ(console.screen().at(40, 12).colour, kDefaultForeground);
  console.SetTextColor(44);
  EXPECT_EQ(console.current_colour(), 12 | kBlink);
  console.SetTextColor(16);
  EXPECT_EQ(console.current_colour(), 0 | kBlink);
  console.SetTextColor(7);
  EXPECT_EQ(console.current_colour(), 7);
  console.ConsoleWrite("x");
  EXPECT_EQ(console.screen().at(1, 1).colour, 7);
  console.SetTextColor(11);
  console.ClearScreen();
  EXPECT_EQ(console.screen().at(80, 25).colour, 11);
  console.RestoreTextColor();
  EXPECT_EQ(console.current_colour(), kDefaultForeground);
}

TEST_F(ConsoleTest, LineEditorKeys) {
  struct Case {
    std::string keys;
    std::string line;
    std::string row;  // what stays on the screen
  } cases[] = {
      {"abc\r", "abc", "abc"},
      {"abc\x08\r", "ab", "ab"},
      {"abc\x13\x13\r", "a", "a"},
      {"\x08x\r", "x", "x"},
      {"abc\x1b\r", "", ""},
      {"abc\x01xy\r", "xy", "xy"},
      {"a\tb\x1a\x03\x1c\r", "ab", "ab"},
      {"\xb1\xff\r", "\xb1\xff", "\xb1\xff"},
  };
  for (const Case& c : cases) {
    MemoryTerminal t;
    Console con(t, run);
    con.ClearScreen();
    t.Type(c.keys.c_str());
    String255 field;
    con.ConsoleReadLine(field);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(field.data()), field.length()), c.line)
        << c.keys;
    std::string row;
    for (int column = 1; column <= kColumns; ++column) row += static_cast<char>(con.screen().at(column, 1).byte);
    EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), c.row) << c.keys;
    EXPECT_EQ(con.screen().row, 2) << c.keys;
    EXPECT_EQ(con.screen().column, 1) << c.keys;
  }
}

TEST_F(ConsoleTest, KeysWithoutCodeAreIgnored) {
  console.ClearScreen();
  terminal.Type("a");
  terminal.TypeKey(kKeyWithoutCode);
  terminal.Type("b\r");
  EXPECT_EQ(ReadLine(), "ab");
}

TEST_F(ConsoleTest, LineHoldsAtTheEditorsLimit) {
  static_assert(kLineEditorLimit > kColumns, "the line wraps onto row 2");
  console.ClearScreen();
  terminal.Type((std::string(kLineEditorLimit + 4, 'k') + "\r").c_str());
  EXPECT_EQ(ReadLine(), std::string(kLineEditorLimit, 'k'));
  EXPECT_EQ(Row(), 3);  // the glyphs wrapped onto row 2, then Enter
}

TEST_F(ConsoleTest, BackspaceAfterWrapLeavesTheGlyphAbove) {
  console.ClearScreen();
  terminal.Type((std::string(80, 'w') + "\x08\r").c_str());
  EXPECT_EQ(ReadLine(), std::string(79, 'w'));
  EXPECT_EQ(console.screen().at(80, 1).byte, 'w');
}

TEST_F(ConsoleTest, TemplateRecall) {
  struct Case {
    std::string first, second, expected;
  } cases[] = {
      {"Smith\r", "Jo\x06\r", "Joith"},
      {"Smith\r", "\x04\x04\r", "Sm"},
      {"Smith\r", "\x06\r", "Smith"},
      {"Smith\r", "Smithy\x08\x08\x06\r", "Smithy"},  // typed past the old end
      {"ab\r", "abcdef\x1b\x06\r", "abcdef"},
      {"abcdef\r", "x\r\x06\r", ""},  // second line stands; tested below
  };
  for (const Case& c : cases) {
    MemoryTerminal t;
    Console con(t, run);
    t.Type(c.first.c_str());
    t.Type(c.second.c_str());
    String255 field;
    con.ConsoleReadLine(field);
    con.ConsoleReadLine(field);
    if (c.expected.empty()) {
      // After "x": the template is "x" CR LF, so Ctrl-F recalls "x" only.
      con.ConsoleReadLine(field);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(field.data()), field.length()), "x");
      continue;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(field.data()), field.length()), c.expected)
        << c.second;
  }
}

TEST_F(ConsoleTest, RecallDoesNothingOnTheFirstLine) {
  terminal.Type("\x04\x06" "a\r");
  EXPECT_EQ(ReadLine(), "a");
  MemoryTerminal t;
  Console con(t, run);
  t.Type("abc\x1b\x06\r");  // typed and removed again: recalled
  String255 field;
  con.ConsoleReadLine(field);
  EXPECT_TRUE(field == "abc");
}

TEST_F(ConsoleTest, ReadCharLeavesTheRestPending) {
  terminal.Type("Yes!\r");
  EXPECT_EQ(console.ConsoleReadChar(), 'Y');
  EXPECT_EQ(console.ConsoleReadChar(), 'e');
  EXPECT_EQ(ReadLine(), "s!");  // the rest of the same line, no new prompt
  terminal.Type("\r");
  EXPECT_EQ(console.ConsoleReadChar(), 13);
  EXPECT_EQ(console.ConsoleReadChar(), 10);  // the line's LF is still pending
  terminal.Type("\r");
  EXPECT_EQ(ReadLine(), "");
  EXPECT_EQ(terminal.keys_left(), 0);
}

TEST_F(ConsoleTest, ReadLineIntoSmallFieldDropsTheRest) {
  terminal.Type("abcdef\rnext\r");
  BoundedString<3> small;
  console.ConsoleReadLine(small);
  EXPECT_TRUE(small == "abc");
  EXPECT_EQ(ReadLine(), "next");
}

TEST_F(ConsoleTest, BreakAtAPromptEndsWith255) {
  console.ClearScreen();
  console.SetTextColor(14);
  terminal.Type("ab");
  terminal.TypeBreak();
  terminal.Type("cd\r");
  EXPECT_EQ(ExitCodeOf([&] { ReadLine(); }), 255);
  EXPECT_EQ(RowText(1), "ab^C");
  EXPECT_EQ(console.screen().at(3, 1).colour, 14);
  EXPECT_EQ(Row(), 2);
  EXPECT_EQ(Column(), 1);
  EXPECT_EQ(terminal.keys_left(), 0);  // the waiting keys were discarded
}

TEST_F(ConsoleTest, BreakIsFoundAfterAWrite) {
  console.ClearScreen();
  console.ConsoleWrite("one");
  terminal.PressBreak();
  EXPECT_EQ(ExitCodeOf([&] { console.ConsoleWrite("two"); }), 255);
  EXPECT_EQ(RowText(1), "onetwo^C");
  EXPECT_EQ(Row(), 2);
}

TEST_F(ConsoleTest, ClearAndMoveDoNotTestTheBreak) {
  terminal.PressBreak();
  EXPECT_EQ(ExitCodeOf([&] {
              console.ClearScreen();
              console.MoveCursor(3, 3);
              console.SetTextColor(9);
            }),
            -1);
  EXPECT_EQ(ExitCodeOf([&] { console.ConsoleNewLine(); }), 255);
}

// The end of the input ends the run with the terminal's reason and exit code
// 1, wherever in a line it comes; the keys before it are taken.
TEST_F(ConsoleTest, EndOfInputEndsTheRunWithItsReason) {
  SetProgramName("zymro");
  for (const char* typed : {"", "ab"}) {
    MemoryTerminal input;
    Console reader(input, run);
    input.Type(typed);
    input.TypeEndOfInput();
    ::testing::internal::CaptureStderr();
    const int code = ExitCodeOf([&] {
      String255 field;
      reader.ConsoleReadLine(field);
    });
    EXPECT_EQ(code, 1) << typed;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "zymro: the terminal: ended before every question was answered\n")
        << typed;
    EXPECT_EQ(testing::TrimmedRowText(reader.screen(), 1), typed);
    ClearFailureNote();
  }
  SetProgramName("");
}

}  // namespace
}  // namespace zymro
