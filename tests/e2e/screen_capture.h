// A screen as text, so that an expected screen can be kept in a file and a
// difference read in a diff: the glyphs, then one character a cell for the
// colour, then, when any cell blinks, one a cell for the blink, and, when
// the cells' backgrounds differ, one a cell for the background (a screen all
// on black says so in its first line). The format is described in
// tests/e2e/cases/README.md. The end-to-end case runner makes it of a screen
// read back through a terminal emulator.
#pragma once

#include <string>

namespace zymro::testing {

// A cell as a capture sees it.
struct CapturedCell {
  char32_t glyph = U' ';
  int foreground = -1;  // -1 the terminal's default, else the PC palette 0 to 15
  int background = -1;  // the same
  bool blink = false;
};

inline void AppendCapturedGlyph(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// '.' the terminal's default, 0-9 and a-f the palette, '?' anything else.
inline char ColourLetter(int foreground) {
  if (foreground == -1) return '.';
  if (foreground >= 0 && foreground < 16) return "0123456789abcdef"[foreground];
  return '?';
}

// The capture of a screen of the given size; cell_at(column, row) is 1-based
// and returns a CapturedCell.
template <typename CellAt>
std::string CaptureScreen(int rows, int columns, int cursor_row, int cursor_column,
                          CellAt cell_at) {
  std::string text, colours, blinks, backgrounds;
  bool any_blink = false;
  const int first_background = cell_at(1, 1).background;
  bool one_background = true;
  for (int row = 1; row <= rows; ++row) {
    std::string glyphs, blink_row;
    std::size_t used = 0;  // bytes up to the last cell that is not a space
    for (int column = 1; column <= columns; ++column) {
      const CapturedCell cell = cell_at(column, row);
      AppendCapturedGlyph(glyphs, cell.glyph);
      if (cell.glyph != U' ') used = glyphs.size();
      // A blank shows only its background, so its foreground is not part
      // of what is seen; nor is its blink.
      colours += cell.glyph == U' ' ? '.' : ColourLetter(cell.foreground);
      const bool cell_blinks = cell.blink && cell.glyph != U' ';  // a blank shows no blink
      blink_row += cell_blinks ? '*' : ' ';
      any_blink = any_blink || cell_blinks;
      backgrounds += ColourLetter(cell.background);
      one_background = one_background && cell.background == first_background;
    }
    text += glyphs.substr(0, used) + '\n';
    colours += '\n';
    blinks += blink_row.substr(0, blink_row.find_last_not_of(' ') + 1) + '\n';
    backgrounds += '\n';
  }
  // A screen whose cells all share the terminal's background, or all black,
  // says so in its first line; any other in a part of its own.
  const bool on_black = one_background && first_background == 0;
  const bool background_part = !one_background || (first_background != -1 && !on_black);
  std::string capture = "screen " + std::to_string(columns) + "x" + std::to_string(rows) +
                        (on_black ? " on black" : "") + ", cursor at row " + std::to_string(cursor_row) + " column " +
                        std::to_string(cursor_column) + "\n";
  capture += "text\n" + text + "colour\n" + colours;
  if (any_blink) capture += "blink\n" + blinks;
  if (background_part) capture += "background\n" + backgrounds;
  return capture;
}

}  // namespace zymro::testing
