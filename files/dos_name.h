// The names the programs open, as a DOS program would find them: files copied
// from DOS often arrive as zymro.mac or Zymro.Mac, so a plain name that is
// missing is looked for in any letter case; and a missing directory in a
// name is told apart from a missing file.
#pragma once

#include "base/bounded_string.h"

namespace zymro {

// True when the two C strings differ at most in the letter case of A to Z.
bool SameIgnoringCase(const char* a, const char* b);

// The names in the current directory that differ from a plain name only in
// letter case (the name itself does not count). A name with a directory part
// is not looked for; a directory that cannot be opened or read ends the
// search with what it found so far.
struct CaseVariants {
  int count = 0;              // 0, 1, or 2 for two or more
  char first[80] = {};        // the first one found
  BoundedString<255> listed;  // every one found, separated by ", "
};
CaseVariants FindCaseVariants(const char* name);

// True when the path has a directory part that is missing or no directory.
bool DirectoryPartMissing(const char* path);

}  // namespace zymro
