#include "macfix/macfix.h"

#include <cstdint>

#include "shared/checked_file.h"
#include "shared/run_end.h"
#include "shared/title_screen.h"

namespace zymro::macfix {
namespace {

// Each file operation's place, for the run-time error report.
constexpr std::uint16_t kSegment = 0x1A2C;
constexpr CallSite kOpenInput{kSegment, 0x0012};
constexpr CallSite kCreateOutput{kSegment, 0x0031};
constexpr CallSite kCountAtEnd{kSegment, 0x0125};
constexpr CallSite kCountSkip{kSegment, 0x013F};
constexpr CallSite kReopenInput{kSegment, 0x0168};
constexpr CallSite kPassAtEnd{kSegment, 0x0190};
constexpr CallSite kPassRead{kSegment, 0x01AA};
constexpr CallSite kPassSkip{kSegment, 0x01C1};
constexpr CallSite kPassWrite{kSegment, 0x01EB};
constexpr CallSite kPassEndLine{kSegment, 0x0202};
constexpr CallSite kCloseOutput{kSegment, 0x0071};
constexpr CallSite kCloseInput{kSegment, 0x0088};

const char kInputName[] = "ZYMRO.MAC";
const char kOutputName[] = "ZYMROUP.MAC";


void DrawTitleScreen(MacfixState& state) {
  Console& console = state.console;
  console.SetTextColor(7);
  console.ClearScreen();
  console.SetTextColor(11);
  TitleLine(console, "                      Zymro Macro Update Program v1.02");
  TitleLine(console, "                         This program is used to update Orrin Vale's");
  TitleLine(console, "                                Zymro Macros.");
  console.ConsoleNewLine();
  WriteCredits(console);
  console.SetTextColor(15);
  console.ConsoleNewLine();
  TitleLine(console, "             Processing ZYMRO.MAC file & outputting ZYMROUP.MAC");
  DrawMeter(console, state.Bar);
  console.SetTextColor(kRewritingBar.cell_colour);
}

}  // namespace

const MeterLayout kRewritingBar = {
    14,   "             0 ", 15, 177, 9, " 100 %", 15, 178, 14,
    MeterLayout::Direction::kLeftToRight, MeterLayout::Variant::kAdvanceOnly};

void OpenMacroFiles(MacfixState& state) {
  CheckFile(OpenForReading(state.InputFile, kInputName), kOpenInput);
  CheckFile(CreateForWriting(state.OutputFile, kOutputName), kCreateOutput);
  state.console.RestoreTextColor();
}

void UpdateMacroFile(MacfixState& state) {
  DrawTitleScreen(state);

  state.LineTotal = static_cast<double>(
      CheckedCountLines(state.InputFile, INT64_MAX, kCountAtEnd, kCountSkip));
  StartMeter(state.Bar, state.LineTotal);
  CheckFile(OpenForReading(state.InputFile, kInputName), kReopenInput);

  while (!CheckedAtEnd(state.InputFile, kPassAtEnd)) {
    CheckedReadLine(state.InputFile, state.CurrentLine, kPassRead, kPassSkip);
    RewriteMacroLine(state.CurrentLine, state.Profile);
    CheckedWriteLine(state.OutputFile, state.CurrentLine, kPassWrite, kPassEndLine);
    AdvanceMeter(state.console, state.Bar);
  }
}

void RunMacfix(MacfixState& state) {
  OpenMacroFiles(state);
  AskUserDetails(state);
  UpdateMacroFile(state);
  CheckFile(CloseFile(state.OutputFile), kCloseOutput);
  CheckFile(CloseFile(state.InputFile), kCloseInput);
  state.console.RestoreTextColor();
  EndProgram(0);
}

}  // namespace zymro::macfix
