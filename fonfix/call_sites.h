// Where each file operation of the phone directory updater stands, for the
// run-time error report ("Runtime error NNN at SSSS:OOOO."). Every operation
// has its own place, so that a report tells them apart.
#pragma once

#include <cstdint>

#include "run/run_end.h"

namespace zymro::fonfix {

// The code segment of the program; each operation stands at an offset in it.
constexpr std::uint16_t kSegment = 0x1C3E;
constexpr CallSite At(std::uint16_t offset) { return {kSegment, offset}; }

// Working in the directory named on the command line (-C), before the files.
constexpr CallSite kChangeDirectory = At(0x0007);

// Opening the files and closing the inputs.
constexpr CallSite kOpenDistributed  = At(0x0014);
constexpr CallSite kOpenUser         = At(0x0033);
constexpr CallSite kCreateMerged     = At(0x0052);
constexpr CallSite kCloseDistributed = At(0x00A6);
constexpr CallSite kCloseUser        = At(0x00BD);

// Loading ZYMRO1.FON: counting, the limit of kTableLines lines, opening it again, loading.
constexpr CallSite kLoadCountAtEnd   = At(0x0131);
constexpr CallSite kLoadCountSkip    = At(0x014B);
constexpr CallSite kLoadCountTooLong = At(0x0158);
constexpr CallSite kReopenDistributed = At(0x0176);
constexpr CallSite kLoadAtEnd        = At(0x019E);
constexpr CallSite kLoadRead         = At(0x01B8);
constexpr CallSite kLoadSkip         = At(0x01CF);
constexpr CallSite kLoadTooLong      = At(0x01E4);

// An unmatched entry that finds the table full.
constexpr CallSite kAppendTooLong    = At(0x0245);

// Writing ZYMROUP.FON.
constexpr CallSite kWriteLine        = At(0x0281);
constexpr CallSite kWriteEndLine     = At(0x0298);
constexpr CallSite kCloseMerged      = At(0x02C3);

// Merging ZYMRO.FON: counting, opening it again, merging.
constexpr CallSite kMergeCountAtEnd  = At(0x0312);
constexpr CallSite kMergeCountSkip   = At(0x032C);
constexpr CallSite kReopenUser       = At(0x0355);
constexpr CallSite kMergeAtEnd       = At(0x037D);
constexpr CallSite kMergeRead        = At(0x0397);
constexpr CallSite kMergeSkip        = At(0x03AE);

}  // namespace zymro::fonfix
