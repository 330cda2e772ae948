// The macro file updater: asks the user for personal details, then copies
// ZYMRO.MAC line by line to ZYMROUP.MAC with the placeholders replaced.
#pragma once

#include "shared/bounded_string.h"
#include "shared/console.h"
#include "shared/progress_meter.h"
#include "shared/text_file.h"

namespace zymro::macfix {

struct UserProfile {
  String255 FirstName;
  String255 LastName;
  String255 City;  // less its first comma
  String255 State;
  String255 UploadPath;
  String255 CapturePath;
  String255 Phone;      // exactly 10 characters
  String255 BirthDate;  // exactly 6 characters
  String255 Graphics;   // exactly "Y" or "N"
};

extern const MeterLayout kRewritingBar;

// All of the program's state; one instance lives for the whole run.
struct MacfixState {
  explicit MacfixState(Console& c) : console(c) {}

  Console& console;
  TextFile InputFile;   // ZYMRO.MAC
  TextFile OutputFile;  // ZYMROUP.MAC
  UserProfile Profile;
  String255 CurrentLine;
  double LineTotal = 0.0;
  ProgressMeter Bar{kRewritingBar};
};

// The main sequence: open the files, ask, rewrite, close. Ends the run.
[[noreturn]] void RunMacfix(MacfixState& state);

void OpenMacroFiles(MacfixState& state);
void UpdateMacroFile(MacfixState& state);

// Fills the profile from the user's answers, or ends the run with exit code 0
// when the user rejects them.
void AskUserDetails(MacfixState& state);

// Completes a typed directory: a drive letter alone gets the suffix, a longer
// path a closing backslash, and an empty one becomes the default.
void CompletePath(String255& path, Text suffix, Text default_path);

// Replaces the placeholders of one macro line from the profile.
void RewriteMacroLine(String255& line, const UserProfile& profile);

}  // namespace zymro::macfix
