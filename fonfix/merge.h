// The merge of the user's directory into the distributed one, an entry at a
// time: each entry's field goes into every distributed entry whose name
// contains the entry's name, and an entry that matches none is appended
// under a framed header. Works on the directory in memory alone.
#pragma once

#include "base/bounded_string.h"
#include "fonfix/directory_table.h"

namespace zymro::fonfix {

// What a user's entry has to carry. The tail of the line is everything
// after its first "}" (the whole line when it has none); the field lies
// between the tail's first "{" and its first "}".
enum class Verdict {
  kNoField,    // the tail holds no "{": nothing to carry
  kShortTail,  // fewer than 10 characters follow the field's "}": nothing carried
  kCarried,    // the field goes into every matching entry
};

struct UserField {
  Verdict verdict = Verdict::kNoField;
  String255 carried;  // empty for kNoField
};

// The field of a user's entry line and whether it is carried.
UserField FieldOf(Text line);

// Whether a user's entry matched a distributed one.
enum class MatchStatus { kNotFound, kFound };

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

// Replaces the field slot of a distributed entry line with the carried
// field: "{", the field, "}" and spaces up to 10 characters, standing 4
// characters after the name's "}". A line that ends within the slot loses
// what it has of it and gets the field at its end.
void WriteFieldIntoSlot(DirectoryLine& line, Text carried);

}  // namespace zymro::fonfix
