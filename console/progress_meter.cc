/*
 * Fills a bar as a pass works through its items. DrawMeter writes the empty bar, StartMeter works
 * out the step, and each call of DrawAdvance subtracts the step at most once and so counts at most
 * one cell. Cells are written in the current text colour, so the caller sets it between DrawMeter
 * and the pass.
 */
#include "console/progress_meter.h"

namespace zymro {
namespace {

constexpr int kCells = 45;

void DrawCell(Console& console, const MeterLayout& layout, int cell) {
  console.MoveCursor(MeterColumn(layout, cell), layout.row);
  console.ConsoleWrite(layout.cell);
}

}  // namespace

// Cells count from 1: from left to right cell 1 is column 16 and cell 45 column 60; from right to
// left 61 - 1 = 60 and 61 - 45 = 16.
int MeterColumn(const MeterLayout& layout, int cell) {
  return layout.direction == MeterLayout::Direction::kLeftToRight ? 15 + cell : 61 - cell;
}

void DrawMeter(Console& console, const ProgressMeter& meter) {
  const MeterLayout& layout = meter.layout;
  console.SetTextColor(layout.left_colour);
  console.ConsoleWrite(layout.left_label);
  console.SetTextColor(layout.background_colour);
  console.ConsoleWrite(RepeatChar(kCells, layout.background));
  console.SetTextColor(layout.right_colour);
  console.ConsoleWrite(layout.right_label);
}

void StartMeter(ProgressMeter& meter, double item_count) {
  meter.step = item_count / 45.0;
  meter.counter = 0.0;
  meter.cells_drawn = 0;
}

void DrawAdvance(Console& console, ProgressMeter& meter) {
  if (meter.counter > meter.step) {
    // At most 45 cells exist; the strict test keeps a 46th from being drawn.
    if (meter.cells_drawn < kCells) {
      ++meter.cells_drawn;
      DrawCell(console, meter.layout, meter.cells_drawn);
    }
    // Subtracting instead of zeroing keeps the fraction: 100 items give a step of 2.22, so item 3
    // draws cell 1 and leaves 0.78.
    meter.counter -= meter.step;
  }
  if (meter.layout.variant == MeterLayout::Variant::kLeadCell && meter.cells_drawn < kCells)
    DrawCell(console, meter.layout, meter.cells_drawn + 1);
}

void FinishMeter(Console& console, ProgressMeter& meter) {
  if (meter.layout.variant == MeterLayout::Variant::kClosingCell && meter.cells_drawn < kCells)
    DrawCell(console, meter.layout, meter.cells_drawn + 1);
}

}  // namespace zymro
