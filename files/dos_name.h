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
// is not looked for. A directory that cannot be opened or read ends the
// search with nothing found and the errno of the failure in list_errno: a
// name found before it may not be the only one.
struct CaseVariants {
  int count = 0;              // 0, 1, or 2 for two or more
  char first[80] = {};        // the first one found
  BoundedString<255> listed;  // every one found, separated by ", "
  int list_errno = 0;         // why the directory could not be listed; 0 if it was
};
CaseVariants FindCaseVariants(const char* name);

// True when the path has a directory part that is missing or no directory.
bool DirectoryPartMissing(const char* path);

// True when the current directory has been removed (a shell may still stand
// in a folder that was deleted and made again under the same name): no name
// can be found or created in it.
bool CurrentFolderRemoved();

}  // namespace zymro
