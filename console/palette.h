// The colours of the PC text palette by name, as the numbers SetTextColor
// takes: 0 to 15 set the foreground; a number of 16 or more sets the colour
// of its low four bits, blinking. The background is black for every cell
// (the terminal draws it so); it is not set here.
#pragma once

namespace zymro::palette {

constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kGreen = 2;
constexpr int kCyan = 3;
constexpr int kRed = 4;
constexpr int kMagenta = 5;
constexpr int kBrown = 6;
constexpr int kLightGrey = 7;
constexpr int kDarkGrey = 8;
constexpr int kLightBlue = 9;
constexpr int kLightGreen = 10;
constexpr int kLightCyan = 11;
constexpr int kLightRed = 12;
constexpr int kLightMagenta = 13;
constexpr int kYellow = 14;
constexpr int kWhite = 15;

// Light red, blinking: 44, the number the screens have always used for it.
constexpr int kBlinkingLightRed = 44;

}  // namespace zymro::palette
