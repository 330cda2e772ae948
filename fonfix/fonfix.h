// The phone directory updater: loads the distributed directory ZYMRO1.FON
// into memory, carries the user's own field of every entry of ZYMRO.FON into
// the matching distributed entries, appends the user's entries that match
// nothing under a framed header, and writes the result to ZYMROUP.FON.
#pragma once

#include <cstdint>

#include "shared/bounded_string.h"
#include "shared/console.h"
#include "shared/progress_meter.h"
#include "shared/run_end.h"
#include "shared/text_file.h"

namespace zymro::fonfix {

// How many lines the directory table holds, and how many entries the index.
constexpr int kTableLines = 300;
constexpr int kIndexEntries = 300;
// The run-time error number for a directory larger than the table.
constexpr int kTableFull = 201;

// One distributed entry: its name and the table line it came from.
struct NameEntry {
  BoundedString<15> Name;
  std::int16_t Line = 0;
};

extern const MeterLayout kLoadingBar;
extern const MeterLayout kMergeBar;
extern const MeterLayout kWritingBar;

// All of the program's state; one instance lives for the whole run.
struct FonfixState {
  explicit FonfixState(Console& c) : console(c) {}

  Console& console;
  TextFile UpdatedDirectory;  // ZYMRO1.FON
  TextFile OldDirectory;      // ZYMRO.FON
  TextFile MergedDirectory;   // ZYMROUP.FON

  // The merged directory, line k at DirectoryTable[k - 1], lines 1 to
  // TotalLines in use; the table order is the output order.
  BoundedString<100> DirectoryTable[kTableLines];
  int TotalLines = 0;
  // The entries of ZYMRO1.FON in file order, entry i at NameIndex[i - 1].
  NameEntry NameIndex[kIndexEntries];
  int NameCount = 0;
  // For entry i, the set of the bytes its name holds at NameBytes[i - 1], 0
  // until the merge first needs it: a name whose set lacks a byte of the
  // user's name cannot contain that name.
  std::uint64_t NameBytes[kIndexEntries] = {};

  BoundedString<100> CurrentLine;  // the line last read from either input
  BoundedString<15> OldName;       // the name of the user's entry being merged
  BoundedString<10> MatchStatus;   // "notfound" or "found"
  int HeaderWritten = 0;           // 1 once the appendix header is in the table
  int UpdatedLineCount = 0;        // lines of ZYMRO1.FON
  int OldLineCount = 0;            // lines of ZYMRO.FON

  ProgressMeter LoadingBar{kLoadingBar};
  ProgressMeter MergeBar{kMergeBar};
  ProgressMeter WritingBar{kWritingBar};
};

// The main sequence: open, load, merge, write, close. Ends the run.
[[noreturn]] void RunFonfix(FonfixState& state);

// Opens both inputs and creates the output; ends the run on a failure.
void OpenDirectoryFiles(FonfixState& state);

// Title screen, notice and loading bar; counts and loads ZYMRO1.FON into the
// table and the index.
void LoadUpdatedDirectory(FonfixState& state);

// Merge heading and bar; counts ZYMRO.FON and merges each of its entries.
void MergeOldDirectory(FonfixState& state);

// Merges the entry line in CurrentLine, whose name is in OldName.
void MergeEntry(FonfixState& state);

// Writing heading and bar; writes the table to ZYMROUP.FON and closes it.
void WriteMergedDirectory(FonfixState& state);

// Adds a line after the last one, cut to 100 characters. A table that is
// already full ends the run with error 201, before anything is written.
void AppendLine(FonfixState& state, Text line);

// Ends the run with error 201 for a directory larger than the table.
[[noreturn]] void EndWithFullTable(Text file, Text cause, CallSite site);

// What the screens draw, shared by the passes.
void DrawTitleScreen(FonfixState& state);
void ShowReadingNotice(FonfixState& state);
void EraseReadingNotice(FonfixState& state);
void DrawMergeHeading(FonfixState& state);
void DrawWritingHeading(FonfixState& state);

}  // namespace zymro::fonfix
