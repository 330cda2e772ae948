// The user's answers, and the tidying that the questionnaire gives them
// before the rewriting reads them: plain functions over the bounded strings,
// without files or screen.
#pragma once

#include "base/bounded_string.h"

namespace zymro::macfix {

// The lengths the questionnaire holds the phone number and the birth date to.
inline constexpr int kPhoneLength = 10;
inline constexpr int kBirthDateLength = 6;

// The answers as the questionnaire leaves them.
struct UserProfile {
  String255 FirstName;
  String255 LastName;
  String255 City;  // less its first comma
  String255 State;
  String255 UploadPath;   // completed: a drive letter alone or a path ending in "\"
  String255 CapturePath;  // likewise
  String255 Phone;      // exactly kPhoneLength characters
  String255 BirthDate;  // exactly kBirthDateLength characters
  String255 Graphics;   // exactly "Y" or "N"
};

// Completes a typed directory: a drive letter alone gets the suffix, a path of
// three characters or more a closing backslash (a drive and colon, "D:",
// stays as typed), and an empty one becomes the default.
void CompletePath(String255& path, Text suffix, Text default_path);

// An answer is reduced to exactly "Y" or "N": only its first character
// counts, and only a y (either case) means yes.
void NormaliseGraphics(String255& graphics);

// Only the city's first comma goes; any later one stays.
void RemoveFirstComma(String255& city);

}  // namespace zymro::macfix
