// The macro file updater: asks the user for personal details, then copies
// ZYMRO.MAC line by line to ZYMROUP.MAC with the placeholders replaced.
#pragma once

#include <cstdint>

#include "base/bounded_string.h"
#include "console/console.h"
#include "console/progress_meter.h"
#include "files/text_file.h"
#include "macfix/profile.h"

namespace zymro::macfix {

extern const MeterLayout kRewritingBar;

// All of the program's state; one instance lives for the whole run.
struct MacfixState {
  TextFile InputFile;   // ZYMRO.MAC
  TextFile OutputFile;  // ZYMROUP.MAC
  UserProfile Profile;
  String255 CurrentLine;
  double LineTotal = 0.0;
  ProgressMeter Bar{kRewritingBar};
  // What the pass did, for the summary of a verbose run.
  std::int64_t LinesWritten = 0;
  std::int64_t PlaceholdersFilled = 0;
};

// The main sequence, the steps below in order; ends the run with exit code 0
// after the last, or after the questionnaire when the user rejects the answers.
[[noreturn]] void RunMacfix(Console& console, MacfixState& state);

// Opens the input and creates the output, empty until the pass writes it.
void OpenMacroFiles(Console& console, MacfixState& state);

// The questionnaire: fills the profile from the user's answers; whether the
// user confirmed them. (The break key and the end of the input end the run
// from the console, as at any read.)
[[nodiscard]] bool AskUserDetails(Console& console, UserProfile& profile);

// The rewriting pass under its title screen and bar: every line of
// ZYMRO.MAC, rewritten, goes to ZYMROUP.MAC.
void UpdateMacroFile(Console& console, MacfixState& state);

// Closes the output, then the input, and gives back the start-up colour.
void CloseMacroFiles(Console& console, MacfixState& state);

// Notes what the run did, for a verbose run: "ZYMROUP.MAC written: 312
// lines, 48 placeholders filled".
void NoteWhatWasDone(const MacfixState& state);

}  // namespace zymro::macfix
