// The user's answers and the rewriting of one macro line with them: plain
// functions over the bounded strings, without files or screen.
#pragma once

#include "base/bounded_string.h"

namespace zymro::macfix {

// The answers as the questionnaire leaves them.
struct UserProfile {
  String255 FirstName;
  String255 LastName;
  String255 City;  // less its first comma
  String255 State;
  String255 UploadPath;   // completed: a drive letter alone or a path ending in "\"
  String255 CapturePath;  // likewise
  String255 Phone;      // exactly 10 characters
  String255 BirthDate;  // exactly 6 characters
  String255 Graphics;   // exactly "Y" or "N"
};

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
