// The phone directory updater: loads the distributed directory ZYMRO1.FON
// into memory, merges the user's directory ZYMRO.FON into it, and writes the
// result to ZYMROUP.FON, each pass under its own heading and progress bar.
#pragma once

#include "console/console.h"
#include "console/progress_meter.h"
#include "files/text_file.h"
#include "fonfix/directory_table.h"

namespace zymro::fonfix {

// The run-time error number for a directory larger than the table.
constexpr int kTableFullError = 201;

extern const MeterLayout kLoadingBar;
extern const MeterLayout kMergeBar;
extern const MeterLayout kWritingBar;

// All of the program's state; one instance lives for the whole run.
struct FonfixState {
  // The three directories: the distributed one, the user's and the merged
  // one. The files and the passes keep their established names (Updated for
  // the distributed directory, Old for the user's); everything else calls
  // them distributed, user's and merged.
  TextFile UpdatedDirectory;  // ZYMRO1.FON, the distributed directory
  TextFile OldDirectory;      // ZYMRO.FON, the user's directory
  TextFile MergedDirectory;   // ZYMROUP.FON, the merged directory

  // The merged directory, in output order, and the distributed names.
  Directory Table;

  DirectoryLine CurrentLine;  // the line last read from either input
  int DistributedLineCount = 0;  // lines of ZYMRO1.FON
  // What the merge did, for the summary of a verbose run: the user's
  // entries whose field was carried, and those appended under the header.
  int EntriesCarried = 0;
  int EntriesAppended = 0;

  ProgressMeter LoadingBar{kLoadingBar};
  ProgressMeter MergeBar{kMergeBar};
  ProgressMeter WritingBar{kWritingBar};
};

// The main sequence, the steps below in order. Ends the run.
[[noreturn]] void RunFonfix(Console& console, FonfixState& state);

// Opens both inputs and creates the output.
void OpenDirectoryFiles(Console& console, FonfixState& state);

// Title screen, reading notice and loading bar; counts ZYMRO1.FON and loads
// it into the table and the index. A file of more than kTableLines lines
// ends the run with error 201 before anything is loaded or written.
void LoadUpdatedDirectory(Console& console, FonfixState& state);

// Merge heading and bar; counts ZYMRO.FON and merges each of its entries.
// Unmatched entries past the table's end end the run with error 201.
void MergeOldDirectory(Console& console, FonfixState& state);

// Writing heading and bar; writes the table to ZYMROUP.FON and closes it.
void WriteMergedDirectory(Console& console, FonfixState& state);

// Closes both inputs and gives back the start-up colour.
void CloseDirectoryFiles(Console& console, FonfixState& state);

// Notes what the run did, for a verbose run: "ZYMROUP.FON written: 300
// lines, 12 entries carried over, 3 added under the new header".
void NoteWhatWasDone(const FonfixState& state);

}  // namespace zymro::fonfix
