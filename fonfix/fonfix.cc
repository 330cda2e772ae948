// The passes of the phone directory updater, each with the screen it draws.
// The directory logic itself is in directory_table.h and merge.h.
#include "fonfix/fonfix.h"

#include <cstdint>

#include "base/visible_text.h"
#include "console/title_screen.h"
#include "files/checked_file.h"
#include "fonfix/call_sites.h"
#include "fonfix/merge.h"
#include "run/run_control.h"

namespace zymro::fonfix {
namespace {

constexpr unsigned char kDarkShade = 178;

const char kUpdatedName[] = "ZYMRO1.FON";
const char kOldName[] = "ZYMRO.FON";
const char kMergedName[] = "ZYMROUP.FON";

// Ends the run with error 201 for a directory larger than the table.
[[noreturn]] void EndWithFullTable(Text file, Text cause, CallSite site) {
  NoteFailure(file, cause);
  EndWithRunTimeError(kTableFull, site);
}

// The heading of a later pass, a line below row, and its bar beneath.
void DrawPassHeading(Console& console, int row, const char* title, const ProgressMeter& bar) {
  console.MoveCursor(1, row);
  console.SetTextColor(15);
  console.ConsoleNewLine();
  TitleLine(console, title);
  DrawMeter(console, bar);
}

}  // namespace

const MeterLayout kLoadingBar = {
    14,         "             0 ", 15, kDarkShade, 14, " 100 %", 15, kDarkShade, 9,
    MeterLayout::Direction::kLeftToRight, MeterLayout::Variant::kClosingCell};
const MeterLayout kMergeBar = {
    17,         "          100% ", 15, kDarkShade, 11, " 0 %", 15, kDarkShade, 13,
    MeterLayout::Direction::kRightToLeft, MeterLayout::Variant::kAdvanceOnly};
const MeterLayout kWritingBar = {
    20,         "             0 ", 15, kDarkShade, 7, " 100 %", 15, kDarkShade, 10,
    MeterLayout::Direction::kLeftToRight, MeterLayout::Variant::kLeadCell};

// ---- Opening and closing the files -----------------------------------------

void OpenDirectoryFiles(Console& console, FonfixState& state) {
  CheckedOpenForReading(state.UpdatedDirectory, kUpdatedName, kOpenUpdated);
  CheckedOpenForReading(state.OldDirectory, kOldName, kOpenOld);
  CheckedCreateForWriting(state.MergedDirectory, kMergedName, kCreateMerged);
  console.RestoreTextColor();
}

void CloseDirectoryFiles(Console& console, FonfixState& state) {
  CheckedClose(state.UpdatedDirectory, kCloseUpdated);
  CheckedClose(state.OldDirectory, kCloseOld);
  console.RestoreTextColor();
}

// ---- Loading ZYMRO1.FON ----------------------------------------------------

namespace {

constexpr int kNoticeColumn = 32;
constexpr int kNoticeRow = 22;

void DrawTitleScreen(Console& console, const ProgressMeter& bar) {
  console.SetTextColor(7);
  console.ClearScreen();
  console.SetTextColor(11);
  TitleLine(console, "                      Zymro Phone Update Program v1.00");
  console.ConsoleWrite("                         This program is used to update Orrin Vale");
  console.ConsoleWrite(static_cast<unsigned char>('\''));
  console.ConsoleWrite(static_cast<unsigned char>('s'));
  console.ConsoleNewLine();
  TitleLine(console, "                                 ZYMRO1.FON");
  console.ConsoleNewLine();
  WriteCredits(console);
  console.SetTextColor(15);
  console.ConsoleNewLine();
  TitleLine(console, "                    Processing ZYMRO1.FON phone numbers");
  DrawMeter(console, bar);
}

// Blinks while ZYMRO1.FON is counted; the cell colour of the loading bar is
// in force afterwards.
void ShowReadingNotice(Console& console) {
  console.SetTextColor(44);
  console.MoveCursor(kNoticeColumn, kNoticeRow);
  console.ConsoleWrite("READING FILES");
  console.SetTextColor(kLoadingBar.cell_colour);
}

void EraseReadingNotice(Console& console) {
  console.MoveCursor(kNoticeColumn, kNoticeRow);
  console.ConsoleWrite(RepeatChar(14, ' '));
}

}  // namespace

void LoadUpdatedDirectory(Console& console, FonfixState& state) {
  DrawTitleScreen(console, state.LoadingBar);
  ClearDirectory(state.Table);
  ShowReadingNotice(console);

  // The table holds 300 lines; a longer file ends the run as soon as its
  // 301st line is seen, before it is opened again, loaded or written.
  state.UpdatedLineCount = static_cast<int>(CheckedCountAndReopen(
      state.UpdatedDirectory, kUpdatedName, kTableLines, kLoadCountAtEnd, kLoadCountSkip,
      kReopenUpdated));
  if (state.UpdatedLineCount > kTableLines)
    EndWithFullTable(kUpdatedName, "more than 300 lines", kLoadCountTooLong);
  StartMeter(state.LoadingBar, state.UpdatedLineCount);
  // The table's length is the count; the lines go in as they are read again.
  state.Table.TotalLines = state.UpdatedLineCount;
  EraseReadingNotice(console);

  int loaded = 0;
  while (CheckedNextLine(state.UpdatedDirectory, state.CurrentLine, kLoadAtEnd, kLoadRead,
                         kLoadSkip)) {
    // The file may have grown since it was counted; the table still holds
    // only 300 lines.
    if (loaded == kTableLines) EndWithFullTable(kUpdatedName, "more than 300 lines", kLoadTooLong);
    ++loaded;
    LoadLine(state.Table, loaded, state.CurrentLine);
    AdvanceMeter(console, state.LoadingBar);
  }
  state.UpdatedLineCount = loaded;
  FinishMeter(console, state.LoadingBar);
}

// ---- Merging ZYMRO.FON -----------------------------------------------------

void MergeOldDirectory(Console& console, FonfixState& state) {
  DrawPassHeading(console, 15, "                    Processing ZYMRO.FON phone numbers",
                  state.MergeBar);
  console.SetTextColor(kMergeBar.cell_colour);
  // No limit on the count: a limit reached would leave the file unopened.
  const std::int64_t lines = CheckedCountAndReopen(
      state.OldDirectory, kOldName, INT64_MAX, kMergeCountAtEnd, kMergeCountSkip, kReopenOld);
  state.OldLineCount = lines < INT32_MAX ? static_cast<int>(lines) : INT32_MAX;
  StartMeter(state.MergeBar, static_cast<double>(lines));

  while (CheckedNextLine(state.OldDirectory, state.CurrentLine, kMergeAtEnd, kMergeRead,
                         kMergeSkip)) {
    const MergeOutcome outcome = MergeLine(state.CurrentLine, state.Table);
    if (outcome == MergeOutcome::kTableFull)
      EndWithFullTable(kMergedName, "more than 300 lines with the unmatched entries of ZYMRO.FON",
                       kAppendTooLong);
    state.EntriesCarried += outcome == MergeOutcome::kCarried;
    state.EntriesAppended += outcome == MergeOutcome::kAppended;
    AdvanceMeter(console, state.MergeBar);
  }
  FinishMeter(console, state.MergeBar);
}

// ---- Writing ZYMROUP.FON ---------------------------------------------------

void WriteMergedDirectory(Console& console, FonfixState& state) {
  DrawPassHeading(console, 18, "                        Writing ZYMROUP.FON to disk   ",
                  state.WritingBar);
  StartMeter(state.WritingBar, state.Table.TotalLines);
  console.SetTextColor(kWritingBar.cell_colour);
  for (int k = 1; k <= state.Table.TotalLines; ++k) {
    CheckedWriteLine(state.MergedDirectory, state.Table.DirectoryTable[k - 1], kWriteLine,
                     kWriteEndLine);
    AdvanceMeter(console, state.WritingBar);
  }
  FinishMeter(console, state.WritingBar);
  CheckedClose(state.MergedDirectory, kCloseMerged);
}

// ---- The main sequence -----------------------------------------------------

void NoteWhatWasDone(const FonfixState& state) {
  MessageLine line;
  line.Own(kMergedName).Own(" written: ").Count(state.Table.TotalLines);
  line.Own(state.Table.TotalLines == 1 ? " line, " : " lines, ").Count(state.EntriesCarried);
  line.Own(state.EntriesCarried == 1 ? " entry carried over, " : " entries carried over, ");
  if (state.EntriesAppended == 0)
    line.Own("none added");
  else
    line.Count(state.EntriesAppended).Own(" added under the new header");
  NoteSummary(line.text());
}

void RunFonfix(Console& console, FonfixState& state) {
  OpenDirectoryFiles(console, state);
  LoadUpdatedDirectory(console, state);
  MergeOldDirectory(console, state);
  WriteMergedDirectory(console, state);
  CloseDirectoryFiles(console, state);
  NoteWhatWasDone(state);
  EndProgram(0);
}

}  // namespace zymro::fonfix
