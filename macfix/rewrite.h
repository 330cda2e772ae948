// The user's answers and the rewriting of one macro line with them: plain
// functions over the bounded strings, without files or screen.
#pragma once

#include <cstdint>

#include "shared/bounded_string.h"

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
// "(Graphics Prompt)", the answer letters of its "{send" commands.
void RewriteMacroLine(String255& line, const UserProfile& profile);

// The noted bytes: every placeholder and the graphics prompt hold one of
// them ('R' in FORENAME and SURN, 'T' in CITY and STATE, '0' in the phone,
// birth date and extension forms, ':' in the directories, '(' in the
// prompt), and ordinary text holds few of them. A line without one is left
// as it is.
inline constexpr unsigned char kNotedBytes[] = {'0', ':', '(', 'R', 'T'};

// Where a line holds a noted byte: bit i for the byte at 0-based position i.
struct NotedPositions {
  std::uint64_t word[4] = {0, 0, 0, 0};
};
NotedPositions NotedPositionsIn(Text line);

// What the rewriting judges of the answers once, for a pass over many lines.
struct PreparedProfile {
  explicit PreparedProfile(const UserProfile& answers);
  const UserProfile& answers;
  bool keeps_bytes_apart;  // no answer can join the line's bytes into a placeholder
};

// RewriteMacroLine for a line whose noted positions are known already (a
// pass that classified the line's block); the same result.
void RewriteMacroLine(String255& line, const PreparedProfile& profile, const NotedPositions& noted);

}  // namespace zymro::macfix
