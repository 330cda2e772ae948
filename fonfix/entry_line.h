// The grammar of a directory line, in one place: whether a line is an entry,
// its name, the field a user's entry carries, and the slot of a distributed
// entry that takes it. Plain functions over the bounded strings.
//
// An entry is a line that holds a "{". Its name stands between its first "{"
// and its first "}". In a line of the user's directory the tail is
// everything after that "}" (the whole line when it has none), and the
// field lies between the tail's first "{" and its first "}". In a
// distributed entry the field's slot is 10 characters wide and stands 4
// characters after the name's "}".
#pragma once

#include "base/bounded_string.h"

namespace zymro::fonfix {

// A directory line as stored (longer lines are cut when they are read), and
// an entry's name, cut to 15 characters.
using DirectoryLine = BoundedString<100>;
using EntryName = BoundedString<15>;

// A line is an entry when it holds a "{".
bool IsEntry(Text line);

// An entry's name: what stands between its first "{" and its first "}" (empty
// when the "}" is missing or comes first), cut to 15 characters.
EntryName NameOf(Text line);

// What a user's entry has to carry.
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

// Replaces the field slot of a distributed entry line with the carried
// field: "{", the field, "}" and spaces up to 10 characters, standing 4
// characters after the name's "}". A line that ends within the slot loses
// what it has of it and gets the field at its end.
void WriteFieldIntoSlot(DirectoryLine& line, Text carried);

}  // namespace zymro::fonfix
