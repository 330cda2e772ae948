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

// Ends the run with the given exit code. Files are not closed or written out
// here; the terminal is given back first, then the noted warnings go to
// standard error (except after the break key, exit code 255, which ends a
// run with nothing more said).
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

// Ends the run through EndWithRunTimeError when error is not 0; a lost
// output (kOutputLost) ends it through EndWithReason with exit code 1.
void CheckFile(int error, CallSite site);

struct TextFile;
// AtEndOfFile of the file, ending the run through EndWithRunTimeError when the
// test itself fails.
bool CheckedAtEnd(TextFile& file, CallSite site);
// CountLines to the end of the file, or to limit; a failed read is reported
// at line_start when it came at the start of a line, else at within_line.
std::int64_t CheckedCountLines(TextFile& file, std::int64_t limit, CallSite line_start,
                               CallSite within_line);
// ReadLine into the string; a failure is reported at bytes_site, or at
// rest_site when it came while passing over the rest of the line.
int CheckedReadLine(TextFile& file, unsigned char* dest, int capacity, CallSite bytes_site,
                    CallSite rest_site);
template <int C>
void CheckedReadLine(TextFile& file, BoundedString<C>& dest, CallSite bytes_site,
                     CallSite rest_site) {
  dest.SetLength(CheckedReadLine(file, dest.mutable_data(), C, bytes_site, rest_site));
}
// WriteLine; a failure is reported at text_site, or at line_end_site when it
// came while writing the line end.
void CheckedWriteLine(TextFile& file, Text text, CallSite text_site, CallSite line_end_site);

// The name the reason line starts with, for example "macfix".
void SetProgramName(const char* name);

// Remembers which file failed and why, for the reason line on standard error.
void NoteFailure(Text file, Text cause);
void ClearFailureNote();

// Remembers a warning about a file, written to standard error as
// "program: file: cause" when the run ends. The same warning is kept once.
void NoteWarning(Text file, Text cause);
void ClearWarnings();

// Runs before the process ends by either way: the console gives the terminal
// back here. May be called more than once.
void SetRunEndHook(void (*hook)());

// Replaces the process exit (default _exit) — tests throw from it to stay alive.
void SetExitFunction(void (*exit_function)(int));

}  // namespace zymro
