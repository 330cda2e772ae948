// The merge of the user's directory into the distributed one, an entry at a
// time: each entry's field goes into every distributed entry whose name
// contains the entry's name, and an entry that matches none is appended
// under a framed header. Works on the directory in memory alone.
#pragma once

#include "base/bounded_string.h"
#include "fonfix/directory_table.h"

namespace zymro::fonfix {

// The lines of the framed header that the first appended entry brings.
inline constexpr int kHeaderLines = 3;

enum class MergeOutcome {
  kCarried,    // matched one or more distributed entries, its field carried into each
  kMatched,    // matched, but had no field to carry (Verdict kNoField or kShortTail)
  kAppended,   // matched none and was appended (after the header, the first time)
  kTableFull,  // matched none and the table had no room left
  kNoEntry,    // the line is no entry and does not reach the output
};

// Merges one entry line of the user's directory, whose name is name, into
// the directory. An empty name would be found inside every distributed name
// and stamp its field on the whole directory; such an entry matches nothing.
MergeOutcome MergeEntry(Text line, Text name, Directory& directory);

// One line of the user's directory: an entry is merged under its own name.
MergeOutcome MergeLine(Text line, Directory& directory);

}  // namespace zymro::fonfix
