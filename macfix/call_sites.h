// Where each file operation of the macro file updater stands, for the
// run-time error report ("Runtime error NNN at SSSS:OOOO."). Every operation
// has its own place, so that a report tells them apart.
#pragma once

#include <cstdint>

#include "run/run_end.h"

namespace zymro::macfix {

// The code segment of the program; each operation stands at an offset in it.
constexpr std::uint16_t kSegment = 0x1A2C;
constexpr CallSite At(std::uint16_t offset) { return {kSegment, offset}; }

// Working in the directory named on the command line (-C), before the files.
constexpr CallSite kChangeDirectory = At(0x0005);

// Opening and closing the files.
constexpr CallSite kOpenInput    = At(0x0012);
constexpr CallSite kCreateOutput = At(0x0031);
constexpr CallSite kCloseOutput  = At(0x0071);
constexpr CallSite kCloseInput   = At(0x0088);

// The rewriting pass: counting ZYMRO.MAC, opening it again, then each line
// read, rewritten and written.
constexpr CallSite kCountAtEnd   = At(0x0125);
constexpr CallSite kCountSkip    = At(0x013F);
constexpr CallSite kReopenInput  = At(0x0168);
constexpr CallSite kPassAtEnd    = At(0x0190);
constexpr CallSite kPassRead     = At(0x01AA);
constexpr CallSite kPassSkip     = At(0x01C1);
constexpr CallSite kPassWrite    = At(0x01EB);
constexpr CallSite kPassEndLine  = At(0x0202);

}  // namespace zymro::macfix
