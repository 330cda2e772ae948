// The ways a run ends: EndProgram with an exit code, EndWithRunTimeError,
// which every failed file operation leads to, and EndWithReason for the
// failures that are no file errors. Each gives the terminal back before it
// writes anything, and what it writes on standard error is what was noted
// (run_notes.h).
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

// Ends the run with the given exit code. Files are not closed or written out
// here; the terminal is given back first, then the noted warnings go to
// standard error (except after the break key, exit code 255, which ends a
// run with nothing more said). In a verbose run that ends with exit code 0
// the noted summary follows them, as "program: summary".
[[noreturn]] void EndProgram(int code);

// Writes "Runtime error NNN at SSSS:OOOO." CR LF to standard output, then a
// plain-words reason on standard error when one was noted, and ends the run
// with the error number as exit code. The noted warnings follow the reason.
[[noreturn]] void EndWithRunTimeError(int number, CallSite site);

// Ends the run with the given exit code after writing the noted reason on
// standard error, without a report line: for failures that are not file
// errors, such as standard input ending in a batch run.
[[noreturn]] void EndWithReason(int code);

// The report line without writing it; returns its length (31 bytes).
int FormatRunTimeError(int number, CallSite site, char* out);

// The name the reason line starts with, for example "macfix".
void SetProgramName(const char* name);

// A verbose run says what it did when it ends with exit code 0 (--verbose).
void SetVerbose(bool verbose);

// Runs before the process ends, whichever way it ends: the console gives the
// terminal back here. May be called more than once.
void SetRunEndHook(void (*hook)());

// Replaces the process exit (default _exit) — tests throw from it to stay alive.
void SetExitFunction(void (*exit_function)(int));

}  // namespace zymro
