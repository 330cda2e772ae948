// The files and the rewriting pass of the macro file updater, with the
// title screen the pass draws; the questionnaire is in questionnaire.cc, the
// pass's reading and writing of the lines in rewrite_pass.cc and the
// rewriting of a line in rewrite.cc.
#include "macfix/macfix.h"

#include <cstdint>

#include "macfix/call_sites.h"
#include "macfix/rewrite_pass.h"
#include "shared/checked_file.h"
#include "shared/run_end.h"
#include "shared/title_screen.h"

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

// The bar moves once a line has been written.
struct MeterAdvance {
  Console* console;
  ProgressMeter* bar;
};
void AdvanceOnce(void* context) {
  MeterAdvance& advance = *static_cast<MeterAdvance*>(context);
  AdvanceMeter(*advance.console, *advance.bar);
}

CallSite SiteOf(PassStep step) {
  switch (step) {
    case PassStep::kAtEnd:
      return kPassAtEnd;
    case PassStep::kRead:
      return kPassRead;
    case PassStep::kRest:
      return kPassSkip;
    case PassStep::kWrite:
      return kPassWrite;
    case PassStep::kLineEnd:
      return kPassEndLine;
  }
  return kPassAtEnd;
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

  MeterAdvance advance = {&console, &state.Bar};
  PassStep failed_at = PassStep::kAtEnd;
  const int error = RewriteLines(state.InputFile, state.OutputFile, state.Profile, state.CurrentLine,
                                 {AdvanceOnce, &advance}, failed_at);
  if (error != 0) CheckFile(error, SiteOf(failed_at));
}

void CloseMacroFiles(Console& console, MacfixState& state) {
  CheckedClose(state.OutputFile, kCloseOutput);
  CheckedClose(state.InputFile, kCloseInput);
  console.RestoreTextColor();
}

void RunMacfix(Console& console, MacfixState& state) {
  OpenMacroFiles(console, state);
  AskUserDetails(console, state.Profile);
  UpdateMacroFile(console, state);
  CloseMacroFiles(console, state);
  EndProgram(0);
}

}  // namespace zymro::macfix
