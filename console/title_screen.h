// What the title screens of both programs share: rows written one after the
// other, and the credit rows 5 to 11.
#pragma once

#include "console/console.h"

namespace zymro {

// The text, then a new line.
void TitleLine(Console& console, const char* text);

// Rows 5 to 7 in white, credit for the programs' author; row 8 empty; rows 9
// to 11 in yellow, credit for the author of the macros and directories. The
// cursor stands at column 1 of row 5 before and of row 12 after.
void WriteCredits(Console& console);

}  // namespace zymro
