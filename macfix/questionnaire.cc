// The questionnaire: asks for the user's details down the screen, tidies the
// answers into the profile and lets the user confirm or abandon them.
#include "macfix/macfix.h"

#include "run/run_control.h"

namespace zymro::macfix {
namespace {

constexpr int kTitleColour = 11;   // light cyan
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

// Asks with the prompt in the prompt colour.
void AskInPromptColour(Console& console, const char* prompt, String255& field) {
  console.SetTextColor(kPromptColour);
  Ask(console, prompt, field);
}

// Asks with the prompt in the prompt colour and its "#" pattern in white,
// until the answer has exactly length characters; only the length is checked.
void AskForDigits(Console& console, const char* lead, const char* prompt, const char* pattern,
                  int length, String255& field) {
  do {
    console.SetTextColor(kPromptColour);
    if (lead != nullptr) {
      console.ConsoleWrite(lead);
      console.ConsoleNewLine();
    }
    console.ConsoleWrite(prompt);
    console.SetTextColor(kFormatColour);
    console.ConsoleWrite(pattern);
    console.SetTextColor(kAnswerColour);
    console.ConsoleReadLine(field);
  } while (field.length() != length);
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

void DrawHeading(Console& console) {
  console.ClearScreen();
  console.SetTextColor(kTitleColour);
  console.ConsoleWrite("                               MACFIX  v1.01");
  console.ConsoleNewLine();
  console.ConsoleNewLine();
}

// The names, then the city (less its first comma) and the state.
void AskNameAndPlace(Console& console, UserProfile& profile) {
  AskInPromptColour(console, "Enter Your First Name ..", profile.FirstName);
  AskInPromptColour(console, "Enter Last name.........", profile.LastName);

  console.SetTextColor(kPromptColour);
  console.ConsoleNewLine();
  Ask(console, "Enter City..............", profile.City);
  console.SetTextColor(kPromptColour);
  const int comma = Find(",", profile.City);
  if (comma > 0) Remove(profile.City, comma, 1);
  Ask(console, "Enter State.............", profile.State);
}

// The upload and capture directories, each completed as it is read.
void AskDirectories(Console& console, UserProfile& profile) {
  console.SetTextColor(kPromptColour);
  console.ConsoleNewLine();
  console.ConsoleWrite("Default Direcotry is C:\\ZYMRO\\...........");
  console.ConsoleNewLine();
  Ask(console, "Enter Upload drive & path\\ eg. C:\\ZYMRO\\ ", profile.UploadPath);
  console.SetTextColor(kPromptColour);
  CompletePath(profile.UploadPath, ":\\ZYMRO\\", "C:\\ZYMRO\\");
  Ask(console, "Enter Capture file drive & path\\ eg. C:\\ZYMRO\\ ", profile.CapturePath);
  CompletePath(profile.CapturePath, ":\\zymro\\", "c:\\zymro\\");
}

// The phone number and the birth date, each asked until its length is right.
void AskPhoneAndBirthDate(Console& console, UserProfile& profile) {
  console.ConsoleNewLine();
  console.SetTextColor(kPromptColour);
  console.ConsoleWrite("When entering Phone number and Birth date do not us separators ");
  console.ConsoleNewLine();
  AskForDigits(console, "Use format given.  It will cause problems other wise.",
               "Phone Number use this format", " ########## ", 10, profile.Phone);
  AskForDigits(console, nullptr, "Enter Birth Date", " ###### ", 6, profile.BirthDate);
}

void AskGraphics(Console& console, UserProfile& profile) {
  console.ConsoleNewLine();
  AskInPromptColour(console, "Do you want Grapics  Y/N..", profile.Graphics);
  NormaliseGraphics(profile.Graphics);
}

// Whether the user confirms the answers: anything but N or n does.
bool Confirmed(Console& console) {
  console.ConsoleNewLine();
  console.SetTextColor(kFormatColour);
  console.ConsoleWrite("Is this information Correct Y/n ");
  console.SetTextColor(kConfirmAnswerColour);
  // Only the first character of the confirmation line is ever read.
  const unsigned char confirmation = console.ConsoleReadChar();
  console.SetTextColor(kPromptColour);
  console.ConsoleWrite(".");
  return confirmation != 'N' && confirmation != 'n';
}

}  // namespace

void CompletePath(String255& path, Text suffix, Text default_path) {
  if (path.length() == 1) path = path + suffix;
  if (path.length() > 2 && path.at(path.length()) != '\\') path = path + "\\";
  if (path.empty()) path = default_path;
}

void AskUserDetails(Console& console, UserProfile& profile) {
  DrawHeading(console);
  AskNameAndPlace(console, profile);
  AskDirectories(console, profile);
  AskPhoneAndBirthDate(console, profile);
  AskGraphics(console, profile);
  // Rejected: the output, created empty before the first question, stays so.
  if (!Confirmed(console)) {
    NoteSummary("answers rejected; ZYMROUP.MAC left empty");
    EndProgram(0);
  }
}

}  // namespace zymro::macfix
