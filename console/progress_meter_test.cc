/*
 * Checks the progress meter by reading back the screen the console keeps. Pass runs a whole pass
 * for one layout and item count and turns the bar into a string of 45 marks, which the table of
 * variants compares with strings built by Filled and Reversed. The other tests drive a meter
 * directly, to see the labels, which item draws which cell, and the cell shown ahead of the count.
 */
#include "console/progress_meter.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace zymro {
namespace {

// Cell and background differ in both byte and colour, 178 in 14 against 177 in 9, which is how
// Pass tells them apart. The left label must stay 15 characters long, or the background would not
// start at column 16.
MeterLayout Layout(MeterLayout::Direction direction, MeterLayout::Variant variant) {
  return MeterLayout{.row = 5,
                     .left_label = "             0 ",
                     .left_colour = 15,
                     .background = 177,
                     .background_colour = 9,
                     .right_label = " 100 %",
                     .right_colour = 15,
                     .cell = 178,
                     .cell_colour = 14,
                     .direction = direction,
                     .variant = variant};
}

// Runs a whole pass of n items and returns the columns 16 to 60 of the bar
// row: '#' where a cell was drawn, '.' where the background stays.
std::string Pass(const MeterLayout& layout, int n) {
  MemoryTerminal terminal;
  testing::TestRun run;
  Console console(terminal, run);
  console.ClearScreen();
  console.MoveCursor(1, layout.row);
  ProgressMeter meter{layout};
  DrawMeter(console, meter);
  // DrawMeter leaves the colour of the right label current, so the cell colour has to be set after
  // it and before the first item.
  console.SetTextColor(layout.cell_colour);
  StartMeter(meter, n);
  for (int i = 0; i < n; ++i) AdvanceMeter(console, meter);
  FinishMeter(console, meter);
  std::string bar;
  for (int column = 16; column <= 60; ++column) {
    const Cell& cell = console.screen().at(column, layout.row);
    bar += cell.colour == layout.cell_colour && cell.byte == layout.cell ? '#' : '.';
  }
  return bar;
}

std::string Filled(int cells, int total = 45) { return std::string(cells, '#') + std::string(total - cells, '.'); }
std::string Reversed(std::string s) { return {s.rbegin(), s.rend()}; }

TEST(ProgressMeter, DrawsLabelsAndBackground) {
  MemoryTerminal terminal;
  testing::TestRun run;
  Console console(terminal, run);
  console.ClearScreen();
  MeterLayout layout = Layout(MeterLayout::Direction::kLeftToRight, MeterLayout::Variant::kAdvanceOnly);
  console.MoveCursor(1, 5);
  ProgressMeter meter{layout};
  DrawMeter(console, meter);
  const Screen& s = console.screen();
  EXPECT_EQ(s.at(14, 5).byte, '0');
  EXPECT_EQ(s.at(14, 5).colour, 15);
  for (int column = 16; column <= 60; ++column) {
    EXPECT_EQ(s.at(column, 5).byte, 177);
    EXPECT_EQ(s.at(column, 5).colour, 9);
  }
  EXPECT_EQ(s.at(62, 5).byte, '1');
  EXPECT_EQ(s.at(66, 5).byte, '%');
  EXPECT_EQ(s.at(66, 5).colour, 15);
  EXPECT_EQ(s.column, 67);  // the cursor is left after the right label
}

TEST(ProgressMeter, CellsForEachVariant) {
  using D = MeterLayout::Direction;
  using V = MeterLayout::Variant;
  // With 0 items AdvanceMeter is not called, so only kClosingCell draws. With 10 the step is 0.22,
  // yet an item draws one cell at most, which makes 10. With 45 the step is 1 and the first item
  // only equals it, so 44 cells are counted and the closing or lead cell supplies the 45th.
  struct Case {
    D direction;
    V variant;
    int items;
    std::string bar;
  } cases[] = {
      {D::kLeftToRight, V::kAdvanceOnly, 0, Filled(0)},
      {D::kLeftToRight, V::kClosingCell, 0, Filled(1)},
      {D::kLeftToRight, V::kLeadCell, 0, Filled(0)},
      {D::kLeftToRight, V::kAdvanceOnly, 10, Filled(10)},
      {D::kLeftToRight, V::kClosingCell, 10, Filled(11)},
      {D::kLeftToRight, V::kLeadCell, 10, Filled(11)},
      {D::kLeftToRight, V::kAdvanceOnly, 44, Filled(44)},
      {D::kLeftToRight, V::kClosingCell, 44, Filled(45)},
      {D::kLeftToRight, V::kAdvanceOnly, 45, Filled(44)},
      {D::kLeftToRight, V::kClosingCell, 45, Filled(45)},
      {D::kLeftToRight, V::kLeadCell, 45, Filled(45)},
      {D::kLeftToRight, V::kAdvanceOnly, 90, Filled(44)},
      {D::kLeftToRight, V::kAdvanceOnly, 46, Filled(45)},  // double rounding draws a 45th
      {D::kLeftToRight, V::kClosingCell, 1000, Filled(45)},
      {D::kRightToLeft, V::kAdvanceOnly, 45, Reversed(Filled(44))},
      {D::kRightToLeft, V::kAdvanceOnly, 10, Reversed(Filled(10))},
      {D::kRightToLeft, V::kAdvanceOnly, 0, Filled(0)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Pass(Layout(c.direction, c.variant), c.items), c.bar)
        << static_cast<int>(c.direction) << "/" << static_cast<int>(c.variant) << "/" << c.items;
}

// Which item draws which cell: for 90 items, cells after items 3, 5, ..., 89.
TEST(ProgressMeter, WholeNumberPointsDrawOneItemLater) {
  MemoryTerminal terminal;
  testing::TestRun run;
  Console console(terminal, run);
  MeterLayout layout = Layout(MeterLayout::Direction::kLeftToRight, MeterLayout::Variant::kAdvanceOnly);
  ProgressMeter meter{layout};
  // Steps of 1 and 2 are exact in a double, so rounding cannot move a cell to another item.
  // StartMeter clears the counter and the cells, which lets one meter serve both passes.
  for (int n : {45, 90}) {
    StartMeter(meter, n);
    std::string drawn_after;
    int before = 0;
    for (int i = 1; i <= n; ++i) {
      AdvanceMeter(console, meter);
      if (meter.cells_drawn != before) drawn_after += std::to_string(i) + " ";
      before = meter.cells_drawn;
    }
    std::string expected;
    // Cell k needs the counter past k steps: for 90 items item 2 only reaches the step of 2, item
    // 3 passes it, and so on to 2 * 44 + 1 = 89. For 45 items the last cell comes after item 45.
    for (int k = 1; k <= 44; ++k) expected += std::to_string(n == 45 ? k + 1 : 2 * k + 1) + " ";
    EXPECT_EQ(drawn_after, expected) << n;
  }
}

TEST(ProgressMeter, LeadCellShowsTheNextCellEarly) {
  MemoryTerminal terminal;
  testing::TestRun run;
  Console console(terminal, run);
  console.ClearScreen();
  MeterLayout layout = Layout(MeterLayout::Direction::kLeftToRight, MeterLayout::Variant::kLeadCell);
  ProgressMeter meter{layout};
  console.SetTextColor(14);
  // The step is 2, so a single item leaves the counter at 1, short of a cell. Column 17 would
  // belong to cell 2.
  StartMeter(meter, 90);
  AdvanceMeter(console, meter);  // no cell yet, but the lead cell 1
  EXPECT_EQ(meter.cells_drawn, 0);
  EXPECT_EQ(console.screen().at(16, 5).colour, 14);
  EXPECT_NE(console.screen().at(17, 5).colour, 14);
}

}  // namespace
}  // namespace zymro
