// What a run remembers to say on standard error when it ends: the reason for
// the failure that ends it, and warnings about the files it used. The end of
// a run (run_end.h) writes them; the layers below it only note them.
#pragma once

#include "base/bounded_string.h"

namespace zymro {

// Remembers which file failed and why, for the reason line on standard error
// ("program: file: cause"; an empty file leaves out its part). Each keeps
// 255 bytes; a longer one is cut at a character's start and ends in "...".
void NoteFailure(Text file, Text cause);
void ClearFailureNote();
// The failure noted, if any: false when none is noted.
bool NotedFailure(Text& file, Text& cause);

// Remembers a warning about a file, written to standard error as
// "program: file: cause" when the run ends. The same warning is kept once,
// and at most eight are kept.
void NoteWarning(Text file, Text cause);
void ClearWarnings();
int WarningCount();
// Warning i, 0 <= i < WarningCount(), in the order they were noted.
void NotedWarning(int i, Text& file, Text& cause);

// Remembers what a run did, in the program's own words ("ZYMROUP.MAC
// written: 312 lines, 48 placeholders filled"), for the line a verbose run
// writes after it ends with exit code 0. A later note replaces it.
void NoteSummary(Text summary);
void ClearSummary();
// The summary noted, or an empty text.
Text NotedSummary();

}  // namespace zymro
