// The text-file operations as the programs' passes use them: each either
// succeeds or ends the run, through EndWithRunTimeError with the error number
// and the call site given (a lost output through EndWithReason, exit code 1).
// Where one operation can fail at two places of a line, each place has its
// own call site.
#pragma once

#include <cstdint>

#include "base/bounded_string.h"
#include "files/text_file.h"
#include "run/run_control.h"

namespace zymro {

// Ends the run through EndWithRunTimeError when error is not 0; a lost
// output (kOutputLost) ends it through EndWithReason with exit code 1.
void CheckFile(int error, CallSite site);

// For the end of a run: notes the warnings of what each input still open
// has read (NoteWhatWasRead), so that a run that ends with an error warns as
// one that closed its inputs does.
void NoteWhatTheOpenInputsRead();

void CheckedOpenForReading(TextFile& file, Text name, CallSite site);
void CheckedCreateForWriting(TextFile& file, Text name, CallSite site);
void CheckedClose(TextFile& file, CallSite site);

// AtEndOfFile of the file, ending the run when the test itself fails.
bool CheckedAtEnd(TextFile& file, CallSite site);

// CountLines to the end of the file, or to limit; a failed read is reported
// at line_start when it came at the start of a line, else at within_line.
// The lines are tallied as a pass reading capacity bytes of each tallies
// them (none when 0), for the warnings of a run that ends within the count.
std::int64_t CheckedCountLines(TextFile& file, std::int64_t limit, CallSite line_start,
                               CallSite within_line, int capacity = 0);

// The count that comes before a pass: counts the lines as CheckedCountLines
// does, then opens the file again by name at its start (a failure reported
// at reopen), and returns the count. When the count reaches limit and a
// further line follows (that test is a read at line_start), the file holds
// more lines than the caller takes: it returns limit + 1 and leaves the file
// where the count stopped, not reopened, for the caller to report. A limit
// of INT64_MAX counts every line; a caller that needs the count to fit a
// smaller type clamps it after. The count is kept with the reopened file,
// whose CloseFile warns when the pass read another number of lines (the
// file changed meanwhile). capacity is what the pass reads of each line: a
// run that ends within the count (limit + 1 included) warns of what the
// lines counted hold as the pass would have.
std::int64_t CheckedCountAndReopen(TextFile& file, Text name, std::int64_t limit,
                                   CallSite line_start, CallSite rest, CallSite reopen,
                                   int capacity);

// ReadLine into dest, returning the length; a failure is reported at
// bytes_site, or at rest_site when it came while passing over the rest of
// the line.
int CheckedReadLine(TextFile& file, unsigned char* dest, int capacity, CallSite bytes_site,
                    CallSite rest_site);
template <int C>
void CheckedReadLine(TextFile& file, BoundedString<C>& dest, CallSite bytes_site,
                     CallSite rest_site) {
  dest.SetLength(CheckedReadLine(file, dest.mutable_data(), C, bytes_site, rest_site));
}

// The next line of a pass: false at the end of the file (the test reported
// at at_end), else reads the line into dest as CheckedReadLine does and
// returns true. A pass reads its file as while (CheckedNextLine(...)) { ... }.
template <int C>
bool CheckedNextLine(TextFile& file, BoundedString<C>& dest, CallSite at_end, CallSite read,
                     CallSite rest) {
  if (CheckedAtEnd(file, at_end)) return false;
  CheckedReadLine(file, dest, read, rest);
  return true;
}

// WriteLine; a failure is reported at text_site, or at line_end_site when it
// came while writing the line end.
void CheckedWriteLine(TextFile& file, Text text, CallSite text_site, CallSite line_end_site);

}  // namespace zymro
