// The terminal layer end to end: what reaches the terminal, on windows of
// other sizes, and with standard streams redirected.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {

const char kPlainAnswers[] = "\r\r\r\r\r\r1234567890\r123456\r\r\r";

TEST(Terminal, LargerWindowShowsTheSameCells) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", "a\r\nb\r\n");
  SessionOptions options;
  options.rows = 40;
  options.columns = 120;
  PtySession s(dir.path(), {ProgramPath("macfix")}, options);
  ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
  s.Type(kPlainAnswers);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0);
  EXPECT_EQ(s.Row(1).substr(22, 32), "Zymro Macro Update Program v1.02");
  EXPECT_EQ(s.Cell(16, 14).foreground, 14);
  EXPECT_EQ(s.Cell(17, 14).foreground, 14);
  EXPECT_EQ(s.Cell(18, 14).foreground, 9);
  // Nothing spills past column 80 or below row 25.
  for (int row = 1; row <= 40; ++row) EXPECT_EQ(s.Cell(81, row).glyph, U' ') << row;
  EXPECT_EQ(s.Row(26), std::string(120, ' '));
}

TEST(Terminal, SmallerWindowKeepsTheCursorRowInView) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", "a\r\n");
  SessionOptions options;
  options.rows = 10;
  options.columns = 60;
  PtySession s(dir.path(), {ProgramPath("macfix")}, options);
  ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
  s.Type(kPlainAnswers);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0);
  // Model rows 5 to 14 were in view, clipped to 60 columns; given back, the
  // terminal moved on to a fresh row below them, scrolling them up by one.
  EXPECT_EQ(s.frame_cursor_row(), 10);
  EXPECT_EQ(s.cursor_row(), 10);
  EXPECT_EQ(s.cursor_column(), 1);
  EXPECT_EQ(s.Row(10), std::string(60, ' '));
  EXPECT_EQ(s.Cell(14, 9).glyph, U'0');
  EXPECT_EQ(s.Cell(16, 9).glyph, U'\u2593');
  EXPECT_EQ(s.Cell(16, 9).foreground, 14);
  EXPECT_EQ(s.Row(8).substr(13, 47), "Processing ZYMRO.MAC file & outputting ZYMROUP.");
  EXPECT_EQ(s.Stderr(), "macfix: the window is 60x10; the screen needs 80x25\n");
}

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
  s.Type("\r" + std::string(kPlainAnswers).substr(1));
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0);
}

TEST(Terminal, RedirectedStandardStreamsChangeNothingOnTheScreen) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", "a\r\n");
  SessionOptions options;
  options.stdin_from_terminal = false;
  options.stdin_bytes = "not the answers\n";
  PtySession s(dir.path(), {ProgramPath("macfix")}, options);
  ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
  s.Type(kPlainAnswers);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0);
  EXPECT_EQ(s.Stdout(), "");
  EXPECT_NE(s.Row(1).find("Zymro Macro Update Program v1.02"), std::string::npos);
}

}  // namespace
}  // namespace zymro::testing
