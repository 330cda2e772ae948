/*
 * Writes credit text row by row, with the indentation spelled out as spaces in each text and the
 * colour set once for each group of rows.
 */
#include "console/title_screen.h"

#include "console/palette.h"

namespace zymro {

void TitleLine(Console& console, const char* text) {
  console.ConsoleWrite(text);
  console.ConsoleNewLine();
}

void WriteCredits(Console& console) {
  console.SetTextColor(palette::kWhite);
  TitleLine(console, "                          Program written by Tamsin Greer");
  TitleLine(console, "                        for the users of the Zymro terminal");
  TitleLine(console, "                          Questions go to the Zymro forum");
  console.ConsoleNewLine();
  // This colour is still current on return, so a caller that goes on in another one sets it
  // itself.
  console.SetTextColor(palette::kYellow);
  TitleLine(console, "                    Macros and phone directories compiled by");
  TitleLine(console, "                                  Orrin Vale");
  TitleLine(console, "                        and sent out with every new release");
}

}  // namespace zymro
