// The rewriting of one macro line with the user's answers: plain functions
// over the bounded strings, without files or screen.
#pragma once

#include <cstdint>

#include "base/bounded_string.h"
#include "macfix/profile.h"

namespace zymro::macfix {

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
  explicit PreparedProfile(const UserProfile& profile);
  const UserProfile& answers;
  bool keeps_bytes_apart;  // no answer can join the line's bytes into a placeholder
};

// Replaces the placeholders of one macro line with the profile's answers:
// FORENAME, SURN, the phone forms "0000000000|" and "000-000-0000", the birth
// date forms "000000|" and "00-00-00", the extension "~0000" (the phone's
// last four digits), the upload directory "C:\", the capture directory
// "c:\", CITY and STATE, each at its first occurrence; on a line holding
// "(Graphics Prompt)", the answer letters of its "{send" commands. Returns
// how many placeholders it replaced (0 to 11); the answer letters of a
// graphics prompt are not counted. The line's noted positions are
// NotedPositionsIn(line), known already to a pass that classified the line's
// block.
int RewriteMacroLine(String255& line, const PreparedProfile& prepared, const NotedPositions& noted);

}  // namespace zymro::macfix
