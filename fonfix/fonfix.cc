#include "fonfix/fonfix.h"

#include "shared/checked_file.h"
#include "shared/title_screen.h"

namespace zymro::fonfix {
namespace {

// Each file operation's place, for the run-time error report.
constexpr std::uint16_t kSegment = 0x1C3E;
constexpr CallSite kOpenUpdated{kSegment, 0x0014};
constexpr CallSite kOpenOld{kSegment, 0x0033};
constexpr CallSite kCreateMerged{kSegment, 0x0052};
constexpr CallSite kCloseUpdated{kSegment, 0x00A6};
constexpr CallSite kCloseOld{kSegment, 0x00BD};

constexpr unsigned char kDarkShade = 178;
constexpr int kNoticeColumn = 32;
constexpr int kNoticeRow = 22;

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

void DrawTitleScreen(FonfixState& state) {
  Console& console = state.console;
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
  DrawMeter(console, state.LoadingBar);
}

// Blinks while ZYMRO1.FON is counted; the cell colour of the loading bar is
// in force afterwards.
void ShowReadingNotice(FonfixState& state) {
  Console& console = state.console;
  console.SetTextColor(44);
  console.MoveCursor(kNoticeColumn, kNoticeRow);
  console.ConsoleWrite("READING FILES");
  console.SetTextColor(kLoadingBar.cell_colour);
}

void EraseReadingNotice(FonfixState& state) {
  state.console.MoveCursor(kNoticeColumn, kNoticeRow);
  state.console.ConsoleWrite(RepeatChar(14, ' '));
}

void DrawMergeHeading(FonfixState& state) {
  Console& console = state.console;
  console.MoveCursor(1, 15);
  console.SetTextColor(15);
  console.ConsoleNewLine();
  TitleLine(console, "                    Processing ZYMRO.FON phone numbers");
  DrawMeter(console, state.MergeBar);
  console.SetTextColor(kMergeBar.cell_colour);
}

void DrawWritingHeading(FonfixState& state) {
  Console& console = state.console;
  console.MoveCursor(1, 18);
  console.SetTextColor(15);
  console.ConsoleNewLine();
  TitleLine(console, "                        Writing ZYMROUP.FON to disk   ");
  DrawMeter(console, state.WritingBar);
}

void OpenDirectoryFiles(FonfixState& state) {
  CheckFile(OpenForReading(state.UpdatedDirectory, "ZYMRO1.FON"), kOpenUpdated);
  CheckFile(OpenForReading(state.OldDirectory, "ZYMRO.FON"), kOpenOld);
  CheckFile(CreateForWriting(state.MergedDirectory, "ZYMROUP.FON"), kCreateMerged);
  state.console.RestoreTextColor();
  state.HeaderWritten = 0;
}

void RunFonfix(FonfixState& state) {
  OpenDirectoryFiles(state);
  LoadUpdatedDirectory(state);
  MergeOldDirectory(state);
  WriteMergedDirectory(state);
  CheckFile(CloseFile(state.UpdatedDirectory), kCloseUpdated);
  CheckFile(CloseFile(state.OldDirectory), kCloseOld);
  state.console.RestoreTextColor();
  EndProgram(0);
}

}  // namespace zymro::fonfix
