// The files and the rewriting pass of the macro file updater, with the
// title screen the pass draws; the questionnaire is in questionnaire.cc and
// the rewriting of a line in rewrite.cc.
#include "base/visible_text.h"
#include "console/title_screen.h"
#include "files/checked_file.h"
#include "macfix/call_sites.h"
#include "macfix/macfix.h"
#include "run/run_control.h"

namespace zymro::macfix {
namespace {

const char kInputName[] = "ZYMRO.MAC";
const char kOutputName[] = "ZYMROUP.MAC";

void DrawTitleScreen(Console& console, const ProgressMeter& bar) {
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
  DrawMeter(console, bar);
  console.SetTextColor(kRewritingBar.cell_colour);
}

}  // namespace

const MeterLayout kRewritingBar = {
    14,   "             0 ", 15, 177, 9, " 100 %", 15, 178, 14,
    MeterLayout::Direction::kLeftToRight, MeterLayout::Variant::kAdvanceOnly};

void OpenMacroFiles(Console& console, MacfixState& state) {
  CheckedOpenForReading(state.InputFile, kInputName, kOpenInput);
  CheckedCreateForWriting(state.OutputFile, kOutputName, kCreateOutput);
  console.RestoreTextColor();
}

void UpdateMacroFile(Console& console, MacfixState& state) {
  DrawTitleScreen(console, state.Bar);
  state.LineTotal = static_cast<double>(CheckedCountAndReopen(
      state.InputFile, kInputName, INT64_MAX, kCountAtEnd, kCountSkip, kReopenInput));
  StartMeter(state.Bar, state.LineTotal);

  while (CheckedNextLine(state.InputFile, state.CurrentLine, kPassAtEnd, kPassRead, kPassSkip)) {
    state.PlaceholdersFilled += RewriteMacroLine(state.CurrentLine, state.Profile);
    CheckedWriteLine(state.OutputFile, state.CurrentLine, kPassWrite, kPassEndLine);
    ++state.LinesWritten;
    AdvanceMeter(console, state.Bar);
  }
}

void CloseMacroFiles(Console& console, MacfixState& state) {
  CheckedClose(state.OutputFile, kCloseOutput);
  CheckedClose(state.InputFile, kCloseInput);
  console.RestoreTextColor();
}

void NoteWhatWasDone(const MacfixState& state) {
  MessageLine line;
  line.Own(kOutputName).Own(" written: ").Count(state.LinesWritten);
  line.Own(state.LinesWritten == 1 ? " line, " : " lines, ").Count(state.PlaceholdersFilled);
  line.Own(state.PlaceholdersFilled == 1 ? " placeholder filled" : " placeholders filled");
  NoteSummary(line.text());
}

void RunMacfix(Console& console, MacfixState& state) {
  OpenMacroFiles(console, state);
  AskUserDetails(console, state.Profile);
  UpdateMacroFile(console, state);
  CloseMacroFiles(console, state);
  NoteWhatWasDone(state);
  EndProgram(0);
}

}  // namespace zymro::macfix
