// The terminal layer end to end: what reaches the terminal, on windows of
// other sizes, and with standard streams redirected.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {

TEST(Terminal, LargerWindowShowsTheSameCells) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", "a\r\nb\r\n");
  SessionOptions options;
  options.rows = 40;
  options.columns = 120;
  PtySession s(dir.path(), {ProgramPath("macfix")}, options);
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
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0);
  // Model rows 5 to 14 are in view, clipped to 60 columns.
  EXPECT_EQ(s.cursor_row(), 10);
  EXPECT_EQ(s.Cell(14, 10).glyph, U'0');
  EXPECT_EQ(s.Cell(16, 10).glyph, U'\u2593');
  EXPECT_EQ(s.Cell(16, 10).foreground, 14);
  EXPECT_EQ(s.Row(9).substr(13, 47), "Processing ZYMRO.MAC file & outputting ZYMROUP.");
}

}  // namespace
}  // namespace zymro::testing
