// The terminal layer end to end: what reaches the terminal on a resize, its
// bytes and colours, the last column and row, and how it is given back.
// Whole runs in windows of other sizes and with standard input redirected
// are case folders (macfix_larger_window, macfix_smaller_window,
// macfix_standard_input_redirected).
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {

// Every answer empty but the phone number's and the birth date's digits.
std::string PlainAnswers() {
  SampleAnswers answers;
  for (const SampleAnswer& answer : kSampleAnswers) answers.Set(answer.field, "");
  return answers.Set("Phone", "1234567890").Set("BirthDate", "123456").Typed();
}
const std::string kPlainAnswers = PlainAnswers();

TEST(Terminal, AResizeDrawsTheScreenAgain) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", "a\r\n");
  PtySession s(dir.path(), {ProgramPath("macfix")});
  ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
  s.Type("Jo");
  ASSERT_TRUE(s.WaitForText("Jo"));
  s.ClearEmulatorScreen();
  s.Resize(30, 100);
  ASSERT_TRUE(s.WaitForText("Enter Your First Name .."));
  EXPECT_EQ(s.Cell(25, 3).glyph, U'J');
  EXPECT_EQ(s.Cell(25, 3).foreground, 14);
  EXPECT_EQ(s.cursor_row(), 3);
  EXPECT_EQ(s.cursor_column(), 27);
  s.Type("\r" + kPlainAnswers.substr(1));
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0);
}

}  // namespace
}  // namespace zymro::testing

namespace zymro::testing {
namespace {

std::string Trimmed(const std::string& row) {
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

// Answers every question with the plain answers; the run ends with 0.
void RunThrough(PtySession& s) {
  ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
  s.Type(kPlainAnswers);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0);
}

// On a terminal erasing in the pen's background (TERM=xterm here), a clear
// sends the erase sequence and nothing for its blank cells, so a full clear
// plus the title screen (with its bar, full at once for a file of
// one line) is small.
TEST(Terminal, AClearAndTheTitleScreenTakeFewBytes) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", "a\r\n");
  PtySession s(dir.path(), {ProgramPath("macfix")});
  RunThrough(s);
  const std::size_t clear = s.Output().rfind("\033[H\033[2J");
  ASSERT_NE(clear, std::string::npos);
  EXPECT_NE(s.ScreenText().find("Zymro Macro Update Program v1.02"), std::string::npos);
  EXPECT_LE(s.Output().size() - clear, 800u);
}

// On a terminal erasing in its own background every cell is written: the
// clear plus the title screen is then the 2,000 cells and little more.
TEST(Terminal, AClearAndTheTitleScreenWritingEveryCellTakeFewBytes) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", "a\r\n");
  SessionOptions options;
  options.environment = {"TERM=screen"};
  PtySession s(dir.path(), {ProgramPath("macfix")}, options);
  RunThrough(s);
  const std::size_t clear = s.Output().rfind("\033[H\033[2J");
  ASSERT_NE(clear, std::string::npos);
  EXPECT_LE(s.Output().size() - clear, 3000u);
}

// With colours on, every cell of the 80x25 screen is on black after every
// read of what the program sent, from its first clear to its end (the
// questionnaire, the passes, the end), and the terminal is given back in its
// own colours: the pen is reset last, after the last frame. So too on a
// terminal erasing in its own background. With NO_COLOR set and not empty,
// or on a monochrome terminal, no cell has a colour, and blinking stays.
TEST(Terminal, TheScreenIsOnBlackAndTheTerminalGivenBackInItsOwnColours) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", "a\r\n");
  dir.Write("ZYMRO1.FON", "{Board 1}+++0000000000\r\n");
  dir.Write("ZYMRO.FON", "{Board 1}+++{1}==========\r\n");
  struct Program {
    const char* name;
    const char* waits_for;  // typed at once when it shows
    std::string keys;
  };
  // The terminal types: one that erases in the pen's background, two that
  // erase in their own (the emulator made to do so), and a monochrome one,
  // which is sent no colour.
  struct Type {
    const char* term;
    bool own_background_erase;
    bool colour;
  };
  for (const Program& program : {Program{"macfix", "Enter Your First Name", SampleAnswers().Typed()},
                                 Program{"fonfix", "", ""}}) {
    for (const Type& type : {Type{"TERM=xterm", false, true}, Type{"TERM=screen", true, true},
                             Type{"TERM=tmux-256color", true, true}, Type{"TERM=vt100", true, false}}) {
      for (const char* no_colour : {"NO_COLOR", "NO_COLOR=", "NO_COLOR=1"}) {
        SCOPED_TRACE(std::string(program.name) + " " + type.term + " " + no_colour);
        SessionOptions options;
        options.environment = {no_colour, type.term};
        options.no_background_erase = type.own_background_erase;
        const bool coloured = type.colour && std::string(no_colour).size() <= 9;
        PtySession s(dir.path(), {ProgramPath(program.name)}, options);
        std::string wrong;
        int checks = 0;
        const auto check = [&] {
          if (!wrong.empty() || s.Output().find("\033[2J") == std::string::npos) return;
          ++checks;
          for (int row = 1; row <= 25; ++row) {
            for (int column = 1; column <= 80; ++column) {
              const ScreenCell cell = s.Cell(column, row);
              if (cell.background != (coloured ? 0 : -1) || (!coloured && cell.foreground != -1)) {
                wrong = "row " + std::to_string(row) + " column " + std::to_string(column) +
                        " after " + std::to_string(s.Output().size()) + " bytes";
                return;
              }
            }
          }
        };
        ASSERT_TRUE(s.WaitUntil([&] {
          check();
          return s.ScreenText().find(program.waits_for) != std::string::npos;
        }));
        s.Type(program.keys);
        s.WaitUntil([&] {
          check();
          return s.exited();
        }, 10000);
        ASSERT_TRUE(s.WaitForExit());
        check();
        EXPECT_EQ(s.exit_code(), 0);
        EXPECT_GT(checks, 1);
        EXPECT_EQ(wrong, "");
        const ScreenCell pen = s.Pen();
        EXPECT_EQ(pen.foreground, -1);
        EXPECT_EQ(pen.background, -1);
        EXPECT_FALSE(pen.blink);
        const std::string& out = s.Output();
        if (coloured) {
          // Nothing after the reset but the fresh row.
          const std::size_t reset = out.rfind("\033[0m");
          ASSERT_NE(reset, std::string::npos);
          EXPECT_TRUE(out.substr(reset + 4).empty() || out.substr(reset + 4) == "\r\n");
        } else {
          EXPECT_EQ(out.find(";40"), std::string::npos);
          EXPECT_EQ(out.find("\033[0;"), out.find("\033[0;5m"));
        }
        if (std::string(program.name) == "macfix") {
          EXPECT_EQ(s.Row(1).substr(22, 32), "Zymro Macro Update Program v1.02");
          EXPECT_EQ(s.Cell(23, 1).foreground, coloured ? 11 : -1);
          EXPECT_EQ(s.Cell(16, 14).foreground, coloured ? 14 : -1);
        } else {
          // The notice while ZYMRO1.FON is counted blinks.
          EXPECT_NE(out.find(coloured ? "\033[0;91;40;5m" : "\033[0;5m"), std::string::npos);
        }
      }
    }
  }
}

// The first cell of the 80x25 screen not on black, or "".
std::string NotOnBlack(const PtySession& s) {
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      if (s.Cell(column, row).background != 0)
        return "row " + std::to_string(row) + " column " + std::to_string(column);
  return "";
}

// On a terminal that erases in its own background, the screen drawn anew
// after a resize and after a stop and continue is all black too, and a
// larger window keeps the terminal's background outside it.
TEST(Terminal, OnATerminalErasingInItsOwnBackgroundEveryRedrawIsOnBlack) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", "a\r\n");
  SessionOptions options;
  options.environment = {"TERM=screen"};
  options.no_background_erase = true;
  options.job_control = true;
  PtySession s(dir.path(), {ProgramPath("macfix")}, options);
  ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
  s.Type("Jo");
  ASSERT_TRUE(s.WaitForText("Jo"));
  s.Settle();
  EXPECT_EQ(NotOnBlack(s), "");
  s.ClearEmulatorScreen();
  s.Resize(30, 100);
  ASSERT_TRUE(s.WaitForText("Enter Your First Name .."));
  s.Settle();
  EXPECT_EQ(NotOnBlack(s), "") << "after the resize";
  EXPECT_EQ(s.Cell(81, 1).background, -1);
  EXPECT_EQ(s.Cell(1, 26).background, -1);
  s.SignalJob(SIGSTOP);
  ASSERT_TRUE(s.WaitForJobStopped());
  s.ClearEmulatorScreen();
  s.Foreground();
  ASSERT_TRUE(s.WaitForText("Enter Your First Name .."));
  s.Settle();
  EXPECT_EQ(NotOnBlack(s), "") << "after the continue";
  EXPECT_EQ(s.Cell(25, 3).glyph, U'J');
  s.Type("\r" + kPlainAnswers.substr(1));
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0);
}

// Autowrap stays on; a cell in the last column is followed by an explicit
// cursor move, so an answer running past column 80 continues on the next row
// as in the model, and nothing scrolls.
TEST(Terminal, AnAnswerPastTheLastColumnWrapsAsInTheModel) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", "a\r\n");
  PtySession s(dir.path(), {ProgramPath("macfix")});
  ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
  s.Settle(50);
  const std::string first_row = s.Row(1);
  const std::string name = std::string(56, 'n') + std::string(70, 'm');
  s.Type(name);
  ASSERT_TRUE(s.WaitForText(std::string(70, 'm')));
  s.Settle(50);
  EXPECT_EQ(s.Row(3), "Enter Your First Name .." + std::string(56, 'n'));
  EXPECT_EQ(Trimmed(s.Row(4)), std::string(70, 'm'));
  EXPECT_EQ(s.cursor_row(), 4);
  EXPECT_EQ(s.cursor_column(), 71);
  EXPECT_EQ(s.Row(1), first_row);
  s.Type("\x7f\x7fx");  // erasing on the second row moves back on it
  ASSERT_TRUE(s.WaitForText(std::string(68, 'm') + "x"));
  EXPECT_EQ(s.cursor_column(), 70);
  EXPECT_TRUE(s.autowrap());
  EXPECT_EQ(s.Output().find("\033[?7"), std::string::npos);
  s.Type("\x03");
  ASSERT_TRUE(s.WaitForExit());
}

// The bottom row's last cell: written, then the cursor placed explicitly, so
// the terminal never scrolls by itself; the model's own scroll is drawn as
// the model has it.
TEST(Terminal, TheLastCellOfTheBottomRowNeverScrollsTheTerminal) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", "a\r\n");
  PtySession s(dir.path(), {ProgramPath("macfix")});
  ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
  // Rejected phone numbers and a birth date push the confirmation to row 25.
  for (const std::string& answer : SampleAnswers()
                                      .Set("Phone", {"802-555-0143", "80255501430", "8025550143"})
                                      .Set("BirthDate", {"7/4/1982", "070482"})
                                      .Before("Confirmation")
                                      .List()) {
    s.Type(answer);
    s.Type("\r");
  }
  ASSERT_TRUE(s.WaitForText("Is this information Correct Y/n "));
  s.Settle(50);
  ASSERT_EQ(s.Row(25).substr(0, 32), "Is this information Correct Y/n ");
  std::vector<std::string> before;
  for (int row = 1; row <= 25; ++row) before.push_back(s.Row(row));
  // 48 keys fill row 25 to column 80; the model then scrolls; 12 more follow.
  s.Type(std::string(47, 'x'));
  ASSERT_TRUE(s.WaitForText(std::string(47, 'x')));
  s.Settle(30);
  EXPECT_EQ(s.Row(1), before[0]) << "nothing scrolled before the last cell";
  s.Type("x" + std::string(12, 'z'));
  ASSERT_TRUE(s.WaitForText(std::string(12, 'z')));
  s.Settle(30);
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(s.Row(row), before[row]) << row;
  EXPECT_EQ(s.Row(24), before[24].substr(0, 32) + std::string(48, 'x'));
  EXPECT_EQ(Trimmed(s.Row(25)), std::string(12, 'z'));
  EXPECT_EQ(s.cursor_row(), 25);
  EXPECT_EQ(s.cursor_column(), 13);
  s.Type("\x03");
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 255);
}

}  // namespace
}  // namespace zymro::testing
