// Where each file operation of the phone directory updater stands, for the
// run-time error report ("Runtime error NNN at SSSS:OOOO."). Every operation
// has its own place, so that a report tells them apart.
#pragma once

#include <cstdint>

#include "shared/run_end.h"

namespace zymro::fonfix {

constexpr std::uint16_t kSegment = 0x1C3E;

// Opening the files and closing the inputs.
constexpr CallSite kOpenUpdated{kSegment, 0x0014};
constexpr CallSite kOpenOld{kSegment, 0x0033};
constexpr CallSite kCreateMerged{kSegment, 0x0052};
constexpr CallSite kCloseUpdated{kSegment, 0x00A6};
constexpr CallSite kCloseOld{kSegment, 0x00BD};

// Loading ZYMRO1.FON: counting, the 300-line limit, opening it again, loading.
constexpr CallSite kLoadCountAtEnd{kSegment, 0x0131};
constexpr CallSite kLoadCountSkip{kSegment, 0x014B};
constexpr CallSite kLoadCountTooLong{kSegment, 0x0158};
constexpr CallSite kReopenUpdated{kSegment, 0x0176};
constexpr CallSite kLoadAtEnd{kSegment, 0x019E};
constexpr CallSite kLoadRead{kSegment, 0x01B8};
constexpr CallSite kLoadSkip{kSegment, 0x01CF};
constexpr CallSite kLoadTooLong{kSegment, 0x01E4};

// An unmatched entry that finds the table full.
constexpr CallSite kAppendTooLong{kSegment, 0x0245};

// Writing ZYMROUP.FON.
constexpr CallSite kWriteLine{kSegment, 0x0281};
constexpr CallSite kWriteEndLine{kSegment, 0x0298};
constexpr CallSite kCloseMerged{kSegment, 0x02C3};

// Merging ZYMRO.FON: counting, opening it again, merging.
constexpr CallSite kMergeCountAtEnd{kSegment, 0x0312};
constexpr CallSite kMergeCountSkip{kSegment, 0x032C};
constexpr CallSite kReopenOld{kSegment, 0x0355};
constexpr CallSite kMergeAtEnd{kSegment, 0x037D};
constexpr CallSite kMergeRead{kSegment, 0x0397};
constexpr CallSite kMergeSkip{kSegment, 0x03AE};

}  // namespace zymro::fonfix
