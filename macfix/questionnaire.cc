// The questionnaire: asks for the user's details down the screen, tidies the
// answers into the profile and lets the user confirm or abandon them.
//
// The texts on the screen are the distributed ones byte for byte, their
// spellings included: "Direcotry", "us separators", "other wise", "Grapics",
// and "v1.01" in the heading of a program whose version is 1.02. Users know
// the screen as it is, and the tests compare it byte for byte; do not mend
// them.
#include "macfix/macfix.h"

#include "base/constant_text.h"
#include "console/palette.h"
#include "macfix/profile.h"

namespace zymro::macfix {
namespace {

constexpr int kTitleColour = palette::kLightCyan;
constexpr int kPromptColour = palette::kLightGrey;
constexpr int kAnswerColour = palette::kYellow;
constexpr int kFormatColour = palette::kWhite;  // the "#" patterns and the confirmation
constexpr int kConfirmAnswerColour = palette::kLightRed;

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
// until the answer has exactly length characters: only the length is
// checked, not that they are digits.
void AskUntilLength(Console& console, const char* lead, const char* prompt, const char* pattern,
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
  RemoveFirstComma(profile.City);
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

// The "#" pattern after a prompt: a "#" a character, between spaces.
template <int length>
constexpr auto kPatternOf = JoinText(ConstantText(" "), RepeatedText<'#', length>(),
                                     ConstantText(" "));

// The phone number and the birth date, each asked until its length is right.
void AskPhoneAndBirthDate(Console& console, UserProfile& profile) {
  console.ConsoleNewLine();
  console.SetTextColor(kPromptColour);
  console.ConsoleWrite("When entering Phone number and Birth date do not us separators ");
  console.ConsoleNewLine();
  AskUntilLength(console, "Use format given.  It will cause problems other wise.",
                 "Phone Number use this format", kPatternOf<kPhoneLength>.c_str(), kPhoneLength,
                 profile.Phone);
  AskUntilLength(console, nullptr, "Enter Birth Date", kPatternOf<kBirthDateLength>.c_str(),
                 kBirthDateLength, profile.BirthDate);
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

bool AskUserDetails(Console& console, UserProfile& profile) {
  DrawHeading(console);
  AskNameAndPlace(console, profile);
  AskDirectories(console, profile);
  AskPhoneAndBirthDate(console, profile);
  AskGraphics(console, profile);
  return Confirmed(console);
}

}  // namespace zymro::macfix
