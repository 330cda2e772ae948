// The checked file calls: each file operation of a pass, with the place it is
// reported at when it fails. A failure ends the run through CheckFile, so a
// pass that returns from one of these calls knows the operation succeeded.
#pragma once

#include <cstdint>

#include "shared/bounded_string.h"
#include "shared/run_end.h"
#include "shared/text_file.h"

namespace zymro {

inline void CheckedOpenForReading(TextFile& file, Text name, CallSite site) {
  CheckFile(OpenForReading(file, name), site);
}

inline void CheckedCreateForWriting(TextFile& file, Text name, CallSite site) {
  CheckFile(CreateForWriting(file, name), site);
}

inline void CheckedClose(TextFile& file, CallSite site) { CheckFile(CloseFile(file), site); }

// Counts the lines as CheckedCountLines does, then opens the file again at
// its start, a failure of the new opening reported at reopen.
inline std::int64_t CheckedCountAndReopen(TextFile& file, Text name, std::int64_t limit,
                                          CallSite line_start, CallSite rest, CallSite reopen) {
  const std::int64_t lines = CheckedCountLines(file, limit, line_start, rest);
  CheckedOpenForReading(file, name, reopen);
  return lines;
}

}  // namespace zymro
