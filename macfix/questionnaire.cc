// The questionnaire: asks for the user's details down the screen, tidies the
// answers into the profile and lets the user confirm or abandon them.
#include "macfix/macfix.h"

#include "shared/run_end.h"

namespace zymro::macfix {
namespace {

constexpr int kPromptColour = 7;   // light grey
constexpr int kAnswerColour = 14;  // yellow
constexpr int kFormatColour = 15;  // white: the "#" patterns and the confirmation
constexpr int kConfirmAnswerColour = 12;  // light red

// Writes the prompt in the current colour, then reads the answer, echoed in
// the answer colour, into the field.
void Ask(Console& console, const char* prompt, String255& field) {
  console.ConsoleWrite(prompt);
  console.SetTextColor(kAnswerColour);
  console.ConsoleReadLine(field);
}

// An answer is reduced to exactly "Y" or "N": only its first character
// counts, and only a y (either case) means yes.
void NormaliseGraphics(String255& graphics) {
  if (graphics.empty()) graphics = "N";
  if (graphics.length() > 1) graphics = Slice(graphics, 1, 1);
  if (graphics == "Y" || graphics == "y") {
    graphics = "Y";
  } else {
    graphics = "N";
  }
}

}  // namespace

void CompletePath(String255& path, Text suffix, Text default_path) {
  if (path.length() == 1) path = path + suffix;
  if (path.length() > 2 && path.at(path.length()) != '\\') path = path + "\\";
  if (path.empty()) path = default_path;
}

void AskUserDetails(MacfixState& state) {
  Console& console = state.console;
  UserProfile& profile = state.Profile;

  console.ClearScreen();
  console.SetTextColor(11);
  console.ConsoleWrite("                               MACFIX  v1.01");
  console.ConsoleNewLine();
  console.ConsoleNewLine();

  console.SetTextColor(kPromptColour);
  Ask(console, "Enter Your First Name ..", profile.FirstName);
  console.SetTextColor(kPromptColour);
  Ask(console, "Enter Last name.........", profile.LastName);

  console.SetTextColor(kPromptColour);
  console.ConsoleNewLine();
  Ask(console, "Enter City..............", profile.City);
  console.SetTextColor(kPromptColour);
  const int comma = Find(",", profile.City);
  if (comma > 0) Remove(profile.City, comma, 1);
  Ask(console, "Enter State.............", profile.State);

  console.SetTextColor(kPromptColour);
  console.ConsoleNewLine();
  console.ConsoleWrite("Default Direcotry is C:\\ZYMRO\\...........");
  console.ConsoleNewLine();
  Ask(console, "Enter Upload drive & path\\ eg. C:\\ZYMRO\\ ", profile.UploadPath);
  console.SetTextColor(kPromptColour);
  CompletePath(profile.UploadPath, ":\\ZYMRO\\", "C:\\ZYMRO\\");
  Ask(console, "Enter Capture file drive & path\\ eg. C:\\ZYMRO\\ ", profile.CapturePath);
  CompletePath(profile.CapturePath, ":\\zymro\\", "c:\\zymro\\");

  console.ConsoleNewLine();
  console.SetTextColor(kPromptColour);
  console.ConsoleWrite("When entering Phone number and Birth date do not us separators ");
  console.ConsoleNewLine();

  // Only the lengths are checked; the prompts repeat until they are right.
  do {
    console.SetTextColor(kPromptColour);
    console.ConsoleWrite("Use format given.  It will cause problems other wise.");
    console.ConsoleNewLine();
    console.ConsoleWrite("Phone Number use this format");
    console.SetTextColor(kFormatColour);
    console.ConsoleWrite(" ########## ");
    console.SetTextColor(kAnswerColour);
    console.ConsoleReadLine(profile.Phone);
  } while (profile.Phone.length() != 10);

  do {
    console.SetTextColor(kPromptColour);
    console.ConsoleWrite("Enter Birth Date");
    console.SetTextColor(kFormatColour);
    console.ConsoleWrite(" ###### ");
    console.SetTextColor(kAnswerColour);
    console.ConsoleReadLine(profile.BirthDate);
  } while (profile.BirthDate.length() != 6);

  console.ConsoleNewLine();
  console.SetTextColor(kPromptColour);
  Ask(console, "Do you want Grapics  Y/N..", profile.Graphics);
  NormaliseGraphics(profile.Graphics);

  console.ConsoleNewLine();
  console.SetTextColor(kFormatColour);
  console.ConsoleWrite("Is this information Correct Y/n ");
  console.SetTextColor(kConfirmAnswerColour);
  // Only the first character of the confirmation line is ever read.
  const unsigned char confirmation = console.ConsoleReadChar();
  console.SetTextColor(kPromptColour);
  console.ConsoleWrite(".");

  // Rejected: the output, created empty before the first question, stays so.
  if (confirmation == 'N' || confirmation == 'n') EndProgram(0);
}

}  // namespace zymro::macfix
