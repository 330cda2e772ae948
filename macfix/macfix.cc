// The files and the rewriting pass of the macro file updater, with the
// title screen the pass draws; the questionnaire is in questionnaire.cc, the
// pass's reading and writing of the lines in rewrite_pass.cc and the
// rewriting of a line in rewrite.cc.
#include "macfix/macfix.h"

#include <cstdint>

#include "base/visible_text.h"
#include "console/palette.h"
#include "console/title_screen.h"
#include "files/checked_file.h"
#include "macfix/call_sites.h"
#include "macfix/rewrite_pass.h"
#include "run/run_control.h"
#include "run/run_end.h"

namespace zymro::macfix {
namespace {

constexpr unsigned char kMediumShade = 177;
constexpr unsigned char kDarkShade = 178;

// UpdateMacroFile opens the input a second time by this name, so both opens must share the
// constant.
const char kInputName[] = "ZYMRO.MAC";
const char kOutputName[] = "ZYMROUP.MAC";

// The colour is set before the clear because the cleared cells take it. The last call leaves the
// bar's cell colour in force for the pass.
void DrawTitleScreen(Console& console, const ProgressMeter& bar) {
  console.SetTextColor(palette::kLightGrey);
  console.ClearScreen();
  console.SetTextColor(palette::kLightCyan);
  TitleLine(console, "                      Zymro Macro Update Program v1.02");
  TitleLine(console, "                         This program is used to update Orrin Vale's");
  TitleLine(console, "                                Zymro Macros.");
  console.ConsoleNewLine();
  WriteCredits(console);
  console.SetTextColor(palette::kWhite);
  console.ConsoleNewLine();
  TitleLine(console, "             Processing ZYMRO.MAC file & outputting ZYMROUP.MAC");
  DrawMeter(console, bar);
  console.SetTextColor(kRewritingBar.cell_colour);
}

// Once a line has been written it is counted and the bar moves. Called for
// every line; where the call is known at the link, it is made in place.
struct LineWritten {
  Console* console;
  MacfixState* state;
};
[[gnu::always_inline]] inline void OnLineWritten(void* context) {
  LineWritten& written = *static_cast<LineWritten*>(context);
  ++written.state->LinesWritten;
  AdvanceMeter(*written.console, written.state->Bar);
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
  // Every case above returns, so only a value outside them gets here.
  return kPassAtEnd;
}

}  // namespace

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope is otherwise private to its file.
const MeterLayout kRewritingBar = {
    .row = 14,
    .left_label = "             0 ",
    .left_colour = palette::kWhite,
    .background = kMediumShade,
    .background_colour = palette::kLightBlue,
    .right_label = " 100 %",
    .right_colour = palette::kWhite,
    .cell = kDarkShade,
    .cell_colour = palette::kYellow,
    .direction = MeterLayout::Direction::kLeftToRight,
    .variant = MeterLayout::Variant::kAdvanceOnly,
};

// Runs before the first question, so a file that cannot be opened is reported before the user has
// typed anything.
void OpenMacroFiles(Console& console, MacfixState& state) {
  CheckedOpenForReading(state.InputFile, kInputName, kOpenInput);
  CheckedCreateForWriting(state.OutputFile, kOutputName, kCreateOutput);
  console.RestoreTextColor();
}

void UpdateMacroFile(Console& console, MacfixState& state) {
  DrawTitleScreen(console, state.Bar);
  // The count tallies nothing for the warnings: the rewriting pass reads
  // every line it counts and tallies them itself, and a count that also
  // looked for stray LFs and long lines would cost a fifth of the run.
  state.LineTotal = static_cast<double>(CheckedCountAndReopen(
      state.InputFile, kInputName, INT64_MAX, kCountAtEnd, kCountSkip, kReopenInput, 0));
  StartMeter(state.Bar, state.LineTotal);

  LineWritten written = {&console, &state};
  PassStep failed_at = PassStep::kAtEnd;
  const int error =
      RewriteLines(state.InputFile, state.OutputFile, state.Profile, state.CurrentLine,
                   {OnLineWritten, &written}, state.PlaceholdersFilled, failed_at);
  if (error != 0) CheckFile(error, SiteOf(failed_at));
}

// Closing the output writes its last partial block, so a disk error can still come up here, before
// the summary is noted.
void CloseMacroFiles(Console& console, MacfixState& state) {
  CheckedClose(state.OutputFile, kCloseOutput);
  CheckedClose(state.InputFile, kCloseInput);
  console.RestoreTextColor();
}

void NoteWhatWasDone(const MacfixState& state) {
  MessageLine line;
  line.Own(kOutputName).Own(" written: ").Count(state.LinesWritten);
  // Only a count of exactly 1 takes the singular; 0 reads as "0 lines".
  line.Own(state.LinesWritten == 1 ? " line, " : " lines, ").Count(state.PlaceholdersFilled);
  line.Own(state.PlaceholdersFilled == 1 ? " placeholder filled" : " placeholders filled");
  NoteSummary(line.text());
}

void RunMacfix(Console& console, MacfixState& state) {
  OpenMacroFiles(console, state);
  if (!AskUserDetails(console, state.Profile)) {
    // Rejected: the output, created empty before the first question, stays
    // so, and is closed (synced, its name checked) as a written one is.
    CloseMacroFiles(console, state);
    NoteSummary("answers rejected; ZYMROUP.MAC left empty");
    EndProgram(0);
  }
  UpdateMacroFile(console, state);
  CloseMacroFiles(console, state);
  NoteWhatWasDone(state);
  EndProgram(0);
}

}  // namespace zymro::macfix
