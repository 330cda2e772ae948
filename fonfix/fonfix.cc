// The passes of the phone directory updater, each with the screen it draws.
// The directory logic itself is in entry_line.h, directory_table.h and merge.h.
#include "fonfix/fonfix.h"

#include <cstdint>

#include "base/constant_text.h"
#include "base/visible_text.h"
#include "console/palette.h"
#include "console/title_screen.h"
#include "files/checked_file.h"
#include "fonfix/call_sites.h"
#include "fonfix/merge.h"
#include "run/run_control.h"

namespace zymro::fonfix {
namespace {

constexpr unsigned char kDarkShade = 178;

const char kDistributedFileName[] = "ZYMRO1.FON";
const char kUserFileName[] = "ZYMRO.FON";
const char kMergedFileName[] = "ZYMROUP.FON";

// Ends the run with error 201 for a directory larger than the table.
// The reasons a full table gives, with its size.
constexpr auto kMoreThanTheTable =
    JoinText(ConstantText("more than "), DecimalText<kTableLines>(), ConstantText(" lines"));
constexpr auto kAppendixPastTheTable =
    JoinText(kMoreThanTheTable, ConstantText(" with the unmatched entries of ZYMRO.FON"));

[[noreturn]] void EndWithFullTable(Text file, Text cause, CallSite site) {
  NoteFailure(file, cause);
  EndWithRunTimeError(kTableFullError, site);
}

// The heading of a later pass, a line below row, and its bar beneath.
void DrawPassHeading(Console& console, int row, const char* title, const ProgressMeter& bar) {
  console.MoveCursor(1, row);
  console.SetTextColor(palette::kWhite);
  console.ConsoleNewLine();
  TitleLine(console, title);
  DrawMeter(console, bar);
}

}  // namespace

const MeterLayout kLoadingBar = {
    .row = 14,
    .left_label = "             0 ",
    .left_colour = palette::kWhite,
    .background = kDarkShade,
    .background_colour = palette::kYellow,
    .right_label = " 100 %",
    .right_colour = palette::kWhite,
    .cell = kDarkShade,
    .cell_colour = palette::kLightBlue,
    .direction = MeterLayout::Direction::kLeftToRight,
    .variant = MeterLayout::Variant::kClosingCell,
};

const MeterLayout kMergeBar = {
    .row = 17,
    .left_label = "          100% ",
    .left_colour = palette::kWhite,
    .background = kDarkShade,
    .background_colour = palette::kLightCyan,
    .right_label = " 0 %",
    .right_colour = palette::kWhite,
    .cell = kDarkShade,
    .cell_colour = palette::kLightMagenta,
    .direction = MeterLayout::Direction::kRightToLeft,
    .variant = MeterLayout::Variant::kAdvanceOnly,
};

const MeterLayout kWritingBar = {
    .row = 20,
    .left_label = "             0 ",
    .left_colour = palette::kWhite,
    .background = kDarkShade,
    .background_colour = palette::kLightGrey,
    .right_label = " 100 %",
    .right_colour = palette::kWhite,
    .cell = kDarkShade,
    .cell_colour = palette::kLightGreen,
    .direction = MeterLayout::Direction::kLeftToRight,
    .variant = MeterLayout::Variant::kLeadCell,
};

// ---- Opening and closing the files -----------------------------------------

void OpenDirectoryFiles(Console& console, FonfixState& state) {
  CheckedOpenForReading(state.UpdatedDirectory, kDistributedFileName, kOpenDistributed);
  CheckedOpenForReading(state.OldDirectory, kUserFileName, kOpenUser);
  // The merge holds the user's own entries: a new ZYMROUP.FON is no more
  // open to others than ZYMRO.FON (its group's and others' read and write
  // bits, less the umask, as cp gives a copy); its owner may always read and
  // write it, so that a read-only ZYMRO.FON leaves no output that the next
  // run could not write. One that exists keeps its mode.
  state.MergedDirectory.create_permissions = (state.OldDirectory.permissions & 0066) | 0600;
  CheckedCreateForWriting(state.MergedDirectory, kMergedFileName, kCreateMerged);
  console.RestoreTextColor();
}

void CloseDirectoryFiles(Console& console, FonfixState& state) {
  CheckedClose(state.UpdatedDirectory, kCloseDistributed);
  CheckedClose(state.OldDirectory, kCloseUser);
  console.RestoreTextColor();
}

// ---- Loading ZYMRO1.FON ----------------------------------------------------

namespace {

constexpr int kNoticeColumn = 32;
constexpr int kNoticeRow = 22;

void DrawTitleScreen(Console& console, const ProgressMeter& bar) {
  console.SetTextColor(palette::kLightGrey);
  console.ClearScreen();
  console.SetTextColor(palette::kLightCyan);
  TitleLine(console, "                      Zymro Phone Update Program v1.00");
  console.ConsoleWrite("                         This program is used to update Orrin Vale");
  console.ConsoleWrite(static_cast<unsigned char>('\''));
  console.ConsoleWrite(static_cast<unsigned char>('s'));
  console.ConsoleNewLine();
  TitleLine(console, "                                 ZYMRO1.FON");
  console.ConsoleNewLine();
  WriteCredits(console);
  console.SetTextColor(palette::kWhite);
  console.ConsoleNewLine();
  TitleLine(console, "                    Processing ZYMRO1.FON phone numbers");
  DrawMeter(console, bar);
}

// Blinks while ZYMRO1.FON is counted; the cell colour of the loading bar is
// in force afterwards.
void ShowReadingNotice(Console& console) {
  console.SetTextColor(palette::kBlinkingLightRed);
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

  // The table holds kTableLines lines; a longer file ends the run as soon as
  // the line after them is seen, before it is opened again, loaded or written.
  state.DistributedLineCount = static_cast<int>(CheckedCountAndReopen(
      state.UpdatedDirectory, kDistributedFileName, kTableLines, kLoadCountAtEnd, kLoadCountSkip,
      kReopenDistributed, DirectoryLine::kCapacity));
  if (state.DistributedLineCount > kTableLines)
    EndWithFullTable(kDistributedFileName, kMoreThanTheTable.c_str(), kLoadCountTooLong);
  StartMeter(state.LoadingBar, state.DistributedLineCount);
  // The table's length is the count; the lines go in as they are read again.
  state.Table.TotalLines = state.DistributedLineCount;
  EraseReadingNotice(console);

  int loaded = 0;
  while (CheckedNextLine(state.UpdatedDirectory, state.CurrentLine, kLoadAtEnd, kLoadRead,
                         kLoadSkip)) {
    // The file may have grown since it was counted; the table still holds
    // only kTableLines lines.
    if (loaded == kTableLines)
      EndWithFullTable(kDistributedFileName, kMoreThanTheTable.c_str(), kLoadTooLong);
    ++loaded;
    LoadLine(state.Table, loaded, state.CurrentLine);
    AdvanceMeter(console, state.LoadingBar);
  }
  // A file that changed since it was counted gives the lines read, no blank
  // ones for lines gone and none left out; closing it says so after the run.
  state.DistributedLineCount = loaded;
  state.Table.TotalLines = loaded;
  FinishMeter(console, state.LoadingBar);
}

// ---- Merging ZYMRO.FON -----------------------------------------------------

void MergeOldDirectory(Console& console, FonfixState& state) {
  DrawPassHeading(console, 15, "                    Processing ZYMRO.FON phone numbers",
                  state.MergeBar);
  console.SetTextColor(kMergeBar.cell_colour);
  // No limit on the count: a limit reached would leave the file unopened.
  const std::int64_t lines = CheckedCountAndReopen(
      state.OldDirectory, kUserFileName, INT64_MAX, kMergeCountAtEnd, kMergeCountSkip, kReopenUser,
      DirectoryLine::kCapacity);
  StartMeter(state.MergeBar, static_cast<double>(lines));

  while (CheckedNextLine(state.OldDirectory, state.CurrentLine, kMergeAtEnd, kMergeRead,
                         kMergeSkip)) {
    const MergeOutcome outcome = MergeLine(state.CurrentLine, state.Table);
    if (outcome == MergeOutcome::kTableFull)
      EndWithFullTable(kMergedFileName, kAppendixPastTheTable.c_str(), kAppendTooLong);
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
  line.Own(kMergedFileName).Own(" written: ").Count(state.Table.TotalLines);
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
