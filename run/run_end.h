// What a run says when it ends: the report line of a run-time error on
// standard output, and on standard error what was noted (run_notes.h). The
// ends themselves, and the order of what happens in them, are the run
// control's (run_control.h).
#pragma once

#include <cstdint>

#include "base/bounded_string.h"
#include "run/run_notes.h"

namespace zymro {

// Where a failed call stands in the program: printed as SSSS:OOOO. Each
// program gives every call site its own pair, so a report tells them apart.
struct CallSite {
  std::uint16_t segment;
  std::uint16_t offset;
};

// The report line without writing it; returns its length (31 bytes).
int FormatRunTimeError(int number, CallSite site, char* out);

// "Runtime error NNN at SSSS:OOOO." CR LF on standard output.
void WriteRunTimeError(int number, CallSite site);
// The noted warnings on standard error, each as "program: file: cause".
void WriteWarnings();
// The noted failure's reason the same way, when one was noted, then the
// warnings.
void WriteReason();
// In a verbose run, the noted summary as "program: summary", when there is
// one.
void WriteSummary();

// The name the lines on standard error start with, for example "macfix".
void SetProgramName(const char* name);

// A verbose run says what it did when it ends with exit code 0 (--verbose).
void SetVerbose(bool verbose);

}  // namespace zymro
