// Where each file operation of the macro file updater stands, for the
// run-time error report ("Runtime error NNN at SSSS:OOOO."). Every operation
// has its own place, so that a report tells them apart.
#pragma once

#include <cstdint>

#include "shared/run_end.h"

namespace zymro::macfix {

constexpr std::uint16_t kSegment = 0x1A2C;

// Opening and closing the files.
constexpr CallSite kOpenInput{kSegment, 0x0012};
constexpr CallSite kCreateOutput{kSegment, 0x0031};
constexpr CallSite kCloseOutput{kSegment, 0x0071};
constexpr CallSite kCloseInput{kSegment, 0x0088};

// The rewriting pass: counting ZYMRO.MAC, opening it again, then each line
// read, rewritten and written.
constexpr CallSite kCountAtEnd{kSegment, 0x0125};
constexpr CallSite kCountSkip{kSegment, 0x013F};
constexpr CallSite kReopenInput{kSegment, 0x0168};
constexpr CallSite kPassAtEnd{kSegment, 0x0190};
constexpr CallSite kPassRead{kSegment, 0x01AA};
constexpr CallSite kPassSkip{kSegment, 0x01C1};
constexpr CallSite kPassWrite{kSegment, 0x01EB};
constexpr CallSite kPassEndLine{kSegment, 0x0202};

}  // namespace zymro::macfix
