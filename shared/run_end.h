// The two ways a run ends: EndProgram with an exit code, and
// EndWithRunTimeError, which every failed file operation leads to.
#pragma once

#include <cstdint>

#include "shared/bounded_string.h"

namespace zymro {

// Where a failed call stands in the program: printed as SSSS:OOOO. Each
// program gives every call site its own pair, so a report tells them apart.
struct CallSite {
  std::uint16_t segment;
  std::uint16_t offset;
};

// Ends the run with the given exit code and writes nothing. Files are not
// closed or written out here; the terminal is given back first.
[[noreturn]] void EndProgram(int code);

// Writes "Runtime error NNN at SSSS:OOOO." CR LF to standard output, then a
// plain-words reason on standard error when one was noted, and ends the run
// with the error number as exit code.
[[noreturn]] void EndWithRunTimeError(int number, CallSite site);

// Ends the run with the given exit code after writing the noted reason on
// standard error, without a report line: for failures that are not file
// errors, such as standard input ending in a batch run.
[[noreturn]] void EndWithReason(int code);

// The report line without writing it; returns its length (31 bytes).
int FormatRunTimeError(int number, CallSite site, char* out);

// Ends the run through EndWithRunTimeError when error is not 0.
inline void CheckFile(int error, CallSite site) {
  if (error != 0) EndWithRunTimeError(error, site);
}

struct TextFile;
// AtEndOfFile of the file, ending the run through EndWithRunTimeError when the
// test itself fails.
bool CheckedAtEnd(TextFile& file, CallSite site);

// The name the reason line starts with, for example "macfix".
void SetProgramName(const char* name);

// Remembers which file failed and why, for the reason line on standard error.
void NoteFailure(Text file, Text cause);
void ClearFailureNote();

// Runs before the process ends by either way: the console gives the terminal
// back here. May be called more than once.
void SetRunEndHook(void (*hook)());

// Replaces the process exit (default _exit) — tests throw from it to stay alive.
void SetExitFunction(void (*exit_function)(int));

}  // namespace zymro
