// MACFIX end to end: the title screen, its bar, the copy, and the missing
// input, in a real pseudo-terminal read back through a terminal emulator.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {

std::string Lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

// The shortest answers: Enter everywhere but the phone number and birth date.
const char kPlainAnswers[] = "\r\r\r\r\r\r1234567890\r123456\r\r\r";

// Runs macfix to its end on the given ZYMRO.MAC.
struct MacfixRun {
  explicit MacfixRun(const std::string& input) {
    dir.Write("ZYMRO.MAC", input);
    session = std::make_unique<PtySession>(dir.path(), std::vector<std::string>{ProgramPath("macfix")});
    session->WaitForText("Enter Your First Name");
    session->Type(kPlainAnswers);
    finished = session->WaitForExit();
  }
  ScratchDir dir;
  std::unique_ptr<PtySession> session;
  bool finished = false;
};

struct BarCase {
  int lines;
  int first_background_column;  // columns 16 up to this one minus 1 hold cells
};

class TitleScreen : public ::testing::TestWithParam<BarCase> {};

TEST_P(TitleScreen, ShowsTitleAndBarCellsByColour) {
  const BarCase c = GetParam();
  MacfixRun run(Lines(c.lines));
  ASSERT_TRUE(run.finished);
  PtySession& s = *run.session;
  EXPECT_EQ(s.exit_code(), 0);
  EXPECT_EQ(s.Stdout(), "");
  EXPECT_EQ(s.Stderr(), "");
  EXPECT_TRUE(s.SettingsRestored());

  EXPECT_EQ(s.Row(1).substr(0, 54), "                      Zymro Macro Update Program v1.02");
  EXPECT_EQ(s.Cell(23, 1).foreground, 11);
  EXPECT_EQ(s.Row(3).substr(0, 45), "                                Zymro Macros.");
  EXPECT_EQ(s.Cell(33, 3).foreground, 11);
  EXPECT_EQ(s.Row(13).substr(0, 63),
            "             Processing ZYMRO.MAC file & outputting ZYMROUP.MAC");
  EXPECT_EQ(s.Cell(14, 13).foreground, 15);
  for (int row : {5, 6, 7}) EXPECT_EQ(s.Cell(30, row).foreground, 15) << row;
  for (int row : {9, 10, 11}) EXPECT_EQ(s.Cell(36, row).foreground, 14) << row;

  // Row 14: the labels in white, then the bar.
  EXPECT_EQ(s.Cell(14, 14).glyph, U'0');
  EXPECT_EQ(s.Cell(14, 14).foreground, 15);
  for (int column = 16; column <= 60; ++column) {
    ScreenCell cell = s.Cell(column, 14);
    if (column < c.first_background_column) {
      EXPECT_EQ(cell.glyph, U'\u2593') << column;
      EXPECT_EQ(cell.foreground, 14) << column;
    } else {
      EXPECT_EQ(cell.glyph, U'\u2592') << column;
      EXPECT_EQ(cell.foreground, 9) << column;
    }
  }
  EXPECT_EQ(s.Row(14).substr(s.Row(14).size() - 14 - 6, 6), " 100 %");
  EXPECT_EQ(s.Cell(62, 14).foreground, 15);  // a blank shows no colour: the digit after it

  // The copy: every line once, with CR LF.
  EXPECT_EQ(run.dir.Read("ZYMROUP.MAC"), Lines(c.lines));
}

INSTANTIATE_TEST_SUITE_P(LineCounts, TitleScreen,
                         ::testing::Values(BarCase{0, 16}, BarCase{10, 26}, BarCase{45, 60},
                                           BarCase{90, 60}));

TEST(MacfixSpine, CursorStaysAfterTheLastCell) {
  MacfixRun run(Lines(10));
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.session->frame_cursor_row(), 14);
  EXPECT_EQ(run.session->frame_cursor_column(), 26);
}

TEST(MacfixSpine, MissingInputIsReportedAndNothingIsDrawn) {
  ScratchDir dir;
  PtySession s(dir.path(), {ProgramPath("macfix")});
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 2);
  std::string out = s.Stdout();
  ASSERT_EQ(out.size(), 33u) << out;
  EXPECT_EQ(out.substr(0, 20), "Runtime error 002 at");
  EXPECT_EQ(out.substr(30), ".\r\n");
  EXPECT_EQ(s.Stderr(), "macfix: ZYMRO.MAC: No such file or directory\n");
  EXPECT_FALSE(dir.Exists("ZYMROUP.MAC"));
  EXPECT_EQ(s.bytes_received(), 0) << s.ScreenText();
  EXPECT_TRUE(s.SettingsRestored());
}

TEST(MacfixSpine, ConvertsDosLineEndsAndCutsLongLines) {
  std::string long_line(300, 'x');
  MacfixRun run("one\rtwo\r\nthree\nfour\r\n" + long_line + "\r\nlast");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.session->exit_code(), 0);
  EXPECT_EQ(run.dir.Read("ZYMROUP.MAC"),
            "one\r\ntwo\r\nthree\nfour\r\n" + std::string(255, 'x') + "\r\nlast\r\n");
}

TEST(MacfixSpine, CtrlZEndsTheInput) {
  MacfixRun run("kept\r\nhalf\x1Ahidden\r\nnever\r\n");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.dir.Read("ZYMROUP.MAC"), "kept\r\nhalf\r\n");
}

}  // namespace
}  // namespace zymro::testing
