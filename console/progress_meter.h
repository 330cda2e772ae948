// A bar of 45 cells in columns 16 to 60 of one row, between a 15-character
// left label and a right label from column 61, advanced once per item of a
// pass by a step of item count / 45.0.
#pragma once

#include "console/console.h"

namespace zymro {

struct MeterLayout {
  enum class Direction { kLeftToRight, kRightToLeft };
  // kAdvanceOnly draws a cell only when the counter passes the step;
  // kClosingCell draws one more after the pass, kLeadCell one more after
  // every item, each while fewer than 45 cells are drawn.
  enum class Variant { kAdvanceOnly, kClosingCell, kLeadCell };

  int row;
  const char* left_label;  // 15 characters, columns 1 to 15
  int left_colour;
  unsigned char background;  // shown 45 times in columns 16 to 60
  int background_colour;
  const char* right_label;  // from column 61
  int right_colour;
  unsigned char cell;
  int cell_colour;  // the program sets it with SetTextColor before the pass
  Direction direction;
  Variant variant;
};

struct ProgressMeter {
  const MeterLayout& layout;
  double step = 0.0;     // items per cell
  double counter = 0.0;  // items counted towards the next cell
  int cells_drawn = 0;
};

// Column of cell k (1 to 45) of a bar.
int MeterColumn(const MeterLayout& layout, int cell);

// Writes the empty bar with its labels at the cursor (column 1 of its row).
void DrawMeter(Console& console, const ProgressMeter& meter);
void StartMeter(ProgressMeter& meter, double item_count);
// The counter moves here, once per item; what is drawn is left to
// DrawAdvance, which only the items that may draw a cell reach.
void DrawAdvance(Console& console, ProgressMeter& meter);
inline void AdvanceMeter(Console& console, ProgressMeter& meter) {
  meter.counter += 1.0;
  if (meter.counter > meter.step || meter.layout.variant == MeterLayout::Variant::kLeadCell)
    DrawAdvance(console, meter);
}
void FinishMeter(Console& console, ProgressMeter& meter);

}  // namespace zymro
