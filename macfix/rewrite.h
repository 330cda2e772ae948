// The rewriting of one macro line with the user's answers: a plain function
// over the bounded strings, without files or screen.
#pragma once

#include "base/bounded_string.h"
#include "macfix/profile.h"

namespace zymro::macfix {

// Replaces the placeholders of one macro line with the profile's answers:
// FORENAME, SURN, the phone forms "0000000000|" and "000-000-0000", the birth
// date forms "000000|" and "00-00-00", the extension "~0000" (the phone's
// last four digits), the upload directory "C:\", the capture directory
// "c:\", CITY and STATE, each at its first occurrence; on a line holding
// "(Graphics Prompt)", the answer letters of its "{send" commands. Returns
// how many placeholders it replaced (0 to 11); the answer letters of a
// graphics prompt are not counted.
int RewriteMacroLine(String255& line, const UserProfile& profile);

}  // namespace zymro::macfix
