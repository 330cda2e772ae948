// The names the programs open, as a DOS program would find them: files copied
// from DOS often arrive as zymro.mac or Zymro.Mac, so a plain name that is
// missing is looked for in any letter case; and a missing directory in a
// name is told apart from a missing file.
#pragma once

#include "base/bounded_string.h"

namespace zymro {

// True when the two C strings differ at most in the letter case of A to Z.
bool SameIgnoringCase(const char* a, const char* b);

// The room for the names in the reason that lists them (SeveralNamesReason),
// which fits the 255 bytes of a reason with its words and its count of the
// names left out.
inline constexpr int kCaseListRoom = 185;

// The names in the current directory that differ from a plain name only in
// letter case (the name itself does not count). A name with a directory part
// is not looked for. A directory that cannot be opened or read ends the
// search with nothing found and the errno of the failure in list_errno: a
// name found before it may not be the only one.
struct CaseVariants {
  int count = 0;        // 0, 1, or 2 for two or more
  char first[80] = {};  // the first one found
  // The ones found, whole names separated by ", ", as many as fit; the
  // others are counted in left_out.
  BoundedString<kCaseListRoom> listed;
  int left_out = 0;
  int list_errno = 0;  // why the directory could not be listed; 0 if it was
};
CaseVariants FindCaseVariants(const char* name);

// "several names differ from it only in letter case: zymro.mac, Zymro.Mac",
// ending in " and 12 more" when not all of them fit.
String255 SeveralNamesReason(const CaseVariants& variants);

// True when the path has a directory part that is missing or no directory.
bool DirectoryPartMissing(const char* path);

// True when the current directory has been removed (a shell may still stand
// in a folder that was deleted and made again under the same name): no name
// can be found or created in it.
bool CurrentFolderRemoved();

}  // namespace zymro
