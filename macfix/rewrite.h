// The rewriting of one macro line with the user's answers: plain functions
// over the bounded strings, without files or screen.
#pragma once

#include <cstdint>

#include "base/bounded_string.h"
#include "base/byte_masks.h"
#include "macfix/profile.h"

namespace zymro::macfix {

// ---- The placeholders ------------------------------------------------------
// Each placeholder of the distributed macro file is one row of kPlaceholders:
// the rewriting tries the rows in their order on every line, each at the
// first occurrence of its text in the line's own bytes (never in an answer
// put in by an earlier row). Adding a placeholder is adding its row.

enum class PlaceholderKind : unsigned char {
  kReplacement,     // the answer goes in place of (parts of) the placeholder
  kGraphicsPrompt,  // the line's "{send" commands get the graphics answer letters
};

// A part of a replacement's placeholder that gives way to a part of its
// answer: `count` bytes from `offset` (0 for the placeholder's first byte;
// they may reach past the placeholder) give way to the answer's bytes from
// `from` (1 for its first) on, `take` of them, or all (kWholeAnswer).
struct AnswerPiece {
  static constexpr int kWholeAnswer = 255;
  int offset;
  int count;
  int from;
  int take;
};

struct PlaceholderRow {
  static constexpr int kMostPieces = 3;
  const char* text;
  // A byte of text that ordinary text holds seldom: the block scan looks for
  // it, and a line that holds no row's byte is left as it is.
  unsigned char scanned;
  String255 UserProfile::*answer;
  PlaceholderKind kind;
  int piece_count;  // the replacement's pieces, in the order they are put in
  AnswerPiece pieces[kMostPieces];
};

inline constexpr AnswerPiece kWhole(int count) { return {0, count, 1, AnswerPiece::kWholeAnswer}; }

inline constexpr PlaceholderRow kPlaceholders[] = {
    {"FORENAME", 'R', &UserProfile::FirstName, PlaceholderKind::kReplacement, 1, {kWhole(8)}},
    {"SURN", 'R', &UserProfile::LastName, PlaceholderKind::kReplacement, 1, {kWhole(4)}},
    // The bar stays: only the zeros give way.
    {"0000000000|", '0', &UserProfile::Phone, PlaceholderKind::kReplacement, 1, {kWhole(10)}},
    {"000-000-0000",
     '0',
     &UserProfile::Phone,
     PlaceholderKind::kReplacement,
     3,
     {{0, 3, 1, 3}, {4, 3, 4, 3}, {8, 4, 7, 4}}},
    {"000000|", '0', &UserProfile::BirthDate, PlaceholderKind::kReplacement, 1, {kWhole(6)}},
    {"00-00-00",
     '0',
     &UserProfile::BirthDate,
     PlaceholderKind::kReplacement,
     3,
     {{0, 2, 1, 2}, {3, 2, 3, 2}, {6, 2, 5, 2}}},
    // The extension: the phone's last four digits after the tilde.
    {"~0000", '0', &UserProfile::Phone, PlaceholderKind::kReplacement, 1, {{1, 4, 7, 4}}},
    // A directory takes nine bytes from the drive letter on, whatever they are.
    {"C:\\", ':', &UserProfile::UploadPath, PlaceholderKind::kReplacement, 1, {kWhole(9)}},
    {"c:\\", ':', &UserProfile::CapturePath, PlaceholderKind::kReplacement, 1, {kWhole(9)}},
    {"CITY", 'T', &UserProfile::City, PlaceholderKind::kReplacement, 1, {kWhole(4)}},
    {"STATE", 'T', &UserProfile::State, PlaceholderKind::kReplacement, 1, {kWhole(5)}},
    {"(Graphics Prompt)", '(', &UserProfile::Graphics, PlaceholderKind::kGraphicsPrompt, 0, {}},
};
inline constexpr int kPlaceholderCount = sizeof kPlaceholders / sizeof kPlaceholders[0];

// The replacements: how many placeholders one line can have filled.
constexpr int ReplacementCount() {
  int n = 0;
  for (const PlaceholderRow& row : kPlaceholders) n += row.kind == PlaceholderKind::kReplacement;
  return n;
}

// The bytes the block scan looks for: each row's, once.
constexpr ByteSet ScannedBytes() {
  ByteSet set;
  for (const PlaceholderRow& row : kPlaceholders)
    if (!set.Holds(row.scanned)) set.bytes[set.count++] = row.scanned;
  return set;
}
inline constexpr ByteSet kScannedBytes = ScannedBytes();

// ---- The rewriting ------------------------------------------------------------

// What the rewriting judges of the answers once, for a pass over many lines.
struct PreparedProfile {
  explicit PreparedProfile(const UserProfile& profile);
  const UserProfile& answers;
  bool keeps_bytes_apart;  // no answer can join the line's bytes into a placeholder
  bool graphics_yes;       // the graphics answer is "Y"
  bool graphics_no;        // or "N"
};

// Where a line holds a scanned byte (kScannedBytes): bit i for the byte at
// 0-based position i.
using ScannedPositions = LineMask;
inline ScannedPositions ScannedPositionsIn(Text line) {
  return LineMaskOf(line.data(), line.length(), kScannedBytes);
}

// Rewrites the line with the answers, every row of kPlaceholders in turn,
// from the positions of its scanned bytes. Returns how many placeholders it
// replaced (0 to ReplacementCount()); the answer letters of a graphics
// prompt are not counted.
int RewriteMacroLine(String255& line, const PreparedProfile& prepared,
                     const ScannedPositions& scanned);

}  // namespace zymro::macfix
