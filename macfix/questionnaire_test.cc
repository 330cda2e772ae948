#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/palette.h"
#include "macfix/macfix.h"
#include "terminal/terminal.h"
#include "tests/support/test_support.h"

namespace zymro::macfix {
namespace {

using testing::SampleAnswerOf;
using testing::SampleAnswers;
using testing::Str;

// The sample answers (tests/support/sample_answers.h), typed: each ended by Enter.
std::string Keys(const SampleAnswers& answers = SampleAnswers()) { return answers.Typed(); }
std::string Typed(const char* field) { return SampleAnswerOf(field).typed; }

class QuestionnaireTest : public ::testing::Test {
 protected:
  // Runs the dialogue on the typed keys; the exit code when it ended the run,
  // -1 when it returned, `confirmed` then saying whether the user confirmed.
  int Run(const std::string& keys) {
    terminal.Type(Text(reinterpret_cast<const unsigned char*>(keys.data()),
                       static_cast<int>(keys.size())));
    return testing::ExitCodeOf([&] { confirmed = AskUserDetails(console, state.Profile); });
  }
  std::string RowText(int row) const { return testing::TrimmedRowText(console.screen(), row); }
  int ColourAt(int column, int row) const { return console.screen().at(column, row).colour; }

  testing::TestRun run;
  MemoryTerminal terminal;
  Console console{terminal, run};
  MacfixState state;
  const UserProfile& profile = state.Profile;
  bool confirmed = false;
};

// A stretch of a row drawn in one colour.
struct Drawn {
  std::string text;
  int colour;
};

TEST_F(QuestionnaireTest, FillsTheProfileAndDrawsTheDialogue) {
  // A city with a comma, directories to complete and a rejection.
  const SampleAnswers answers = SampleAnswers()
                                    .Set("City", "Harbor, Falls")
                                    .Set("UploadPath", "E:\\DL")
                                    .Set("CapturePath", "E:\\LOG\\")
                                    .Set("Confirmation", "n");
  ASSERT_EQ(Run(Keys(answers)), -1);
  EXPECT_FALSE(confirmed);
  EXPECT_EQ(terminal.keys_left(), 0);

  EXPECT_EQ(Str(profile.FirstName), SampleAnswerOf("FirstName").kept);
  EXPECT_EQ(Str(profile.LastName), SampleAnswerOf("LastName").kept);
  EXPECT_EQ(Str(profile.City), "Harbor Falls");
  EXPECT_EQ(Str(profile.State), SampleAnswerOf("State").kept);
  EXPECT_EQ(Str(profile.UploadPath), "E:\\DL\\");
  EXPECT_EQ(Str(profile.CapturePath), "E:\\LOG\\");
  EXPECT_EQ(Str(profile.Phone), SampleAnswerOf("Phone").kept);
  EXPECT_EQ(Str(profile.BirthDate), SampleAnswerOf("BirthDate").kept);
  EXPECT_EQ(Str(profile.Graphics), SampleAnswerOf("Graphics").kept);

  // The dialogue down the screen, each stretch in its colour: the title in
  // light cyan, the prompts in light grey, the answers in yellow, the "#"
  // patterns and the confirmation in white, its answer in light red.
  constexpr int kTitle = palette::kLightCyan, kPrompt = palette::kLightGrey,
                kAnswer = palette::kYellow, kFormat = palette::kWhite, kConfirm = palette::kLightRed;
  const std::vector<std::vector<Drawn>> rows = {
      {{"                               MACFIX  v1.01", kTitle}},
      {},
      {{"Enter Your First Name ..", kPrompt}, {Typed("FirstName"), kAnswer}},
      {{"Enter Last name.........", kPrompt}, {Typed("LastName"), kAnswer}},
      {},
      {{"Enter City..............", kPrompt}, {"Harbor, Falls", kAnswer}},
      {{"Enter State.............", kPrompt}, {Typed("State"), kAnswer}},
      {},
      {{"Default Direcotry is C:\\ZYMRO\\...........", kPrompt}},
      {{"Enter Upload drive & path\\ eg. C:\\ZYMRO\\ ", kPrompt}, {"E:\\DL", kAnswer}},
      {{"Enter Capture file drive & path\\ eg. C:\\ZYMRO\\ ", kPrompt}, {"E:\\LOG\\", kAnswer}},
      {},
      {{"When entering Phone number and Birth date do not us separators", kPrompt}},
      {{"Use format given.  It will cause problems other wise.", kPrompt}},
      {{"Phone Number use this format", kPrompt}, {" ########## ", kFormat}, {Typed("Phone"), kAnswer}},
      {{"Enter Birth Date", kPrompt}, {" ###### ", kFormat}, {Typed("BirthDate"), kAnswer}},
      {},
      {{"Do you want Grapics  Y/N..", kPrompt}, {Typed("Graphics"), kAnswer}},
      {},
      {{"Is this information Correct Y/n ", kFormat}, {"n", kConfirm}},
      {{".", kPrompt}},
  };
  for (int row = 1; row <= kRows; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    std::string text;
    int column = 1;
    if (row <= static_cast<int>(rows.size())) {
      for (const Drawn& drawn : rows[row - 1]) {
        text += drawn.text;
        for (char c : drawn.text) {
          if (c != ' ') {
            EXPECT_EQ(ColourAt(column, row), drawn.colour) << "column " << column;
          }
          ++column;
        }
      }
    }
    EXPECT_EQ(RowText(row), text);
  }
  // The cursor after the dot, where the Enter of the confirmation left it.
  EXPECT_EQ(console.screen().row, static_cast<int>(rows.size()));
  EXPECT_EQ(console.screen().column, 2);
}

TEST_F(QuestionnaireTest, ClearsTheScreenInTheColourOnEntry) {
  console.ConsoleWrite("left over");
  console.SetTextColor(13);
  ASSERT_EQ(Run(Keys()), -1);
  EXPECT_EQ(ColourAt(kColumns - 10, kRows), 13);
  EXPECT_EQ(ColourAt(1, 2), 13);
  EXPECT_EQ(RowText(kRows), "");
}

TEST_F(QuestionnaireTest, EnterAloneGivesEmptyAnswersAndDefaultPaths) {
  SampleAnswers answers;
  for (const char* field : {"FirstName", "LastName", "City", "State", "UploadPath", "CapturePath",
                            "Graphics", "Confirmation"})
    answers.Set(field, "");
  ASSERT_EQ(Run(Keys(answers)), -1);
  EXPECT_TRUE(confirmed);
  EXPECT_EQ(Str(profile.FirstName), "");
  EXPECT_EQ(Str(profile.LastName), "");
  EXPECT_EQ(Str(profile.City), "");
  EXPECT_EQ(Str(profile.State), "");
  EXPECT_EQ(Str(profile.UploadPath), "C:\\ZYMRO\\");
  EXPECT_EQ(Str(profile.CapturePath), "c:\\zymro\\");
  EXPECT_EQ(Str(profile.Graphics), "N");
}

TEST_F(QuestionnaireTest, PhoneAndBirthDateAreAskedUntilTheLengthIsRight) {
  // Separators make 12 characters, an eleventh digit is one too many; ten
  // letters and a six-character non-date are accepted.
  const SampleAnswers answers = SampleAnswers()
                                    .Set("Phone", {"802-555-0143", "80255501430", "ABCDEFGHIJ"})
                                    .Set("BirthDate", {"7/4/1982", "", "1/2/34"})
                                    .Set("Graphics", "")
                                    .Set("Confirmation", "Y");
  ASSERT_EQ(Run(Keys(answers)), -1);
  EXPECT_TRUE(confirmed);
  EXPECT_EQ(Str(profile.Phone), "ABCDEFGHIJ");
  EXPECT_EQ(Str(profile.BirthDate), "1/2/34");
  // Two rejected phones (two rows each) and two rejected birth dates (one
  // row each) push the dialogue past the bottom row: the screen scrolls, and
  // the last rows are these, bottom up.
  const char* const bottom_up[] = {
      ".",
      "Is this information Correct Y/n Y",
      "",
      "Do you want Grapics  Y/N..",
      "",
      "Enter Birth Date ###### 1/2/34",
      "Enter Birth Date ######",
      "Enter Birth Date ###### 7/4/1982",
      "Phone Number use this format ########## ABCDEFGHIJ",
      "Use format given.  It will cause problems other wise.",
      "Phone Number use this format ########## 80255501430",
      "Use format given.  It will cause problems other wise.",
      "Phone Number use this format ########## 802-555-0143",
  };
  for (int i = 0; i < static_cast<int>(std::size(bottom_up)); ++i)
    EXPECT_EQ(RowText(kRows - i), bottom_up[i]) << "row " << kRows - i;
  // The title scrolled away.
  EXPECT_EQ(RowText(1).find("MACFIX"), std::string::npos) << RowText(1);
}

struct ConfirmCase {
  std::string typed;
  bool confirmed;
};
std::ostream& operator<<(std::ostream& out, const ConfirmCase& c) {
  return out << '"' << c.typed << '"';
}
class Confirmation : public QuestionnaireTest,
                     public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(Confirmation, RejectsOnlyOnN) {
  EXPECT_EQ(Run(Keys(SampleAnswers().Set("Confirmation", GetParam().typed))), -1);
  EXPECT_EQ(confirmed, GetParam().confirmed);
  // The dot in the prompt colour on the row below the confirmation, where
  // the cursor stays.
  const int dot = console.screen().row;
  EXPECT_EQ(RowText(dot), ".");
  EXPECT_EQ(ColourAt(1, dot), palette::kLightGrey);
  std::string shown = "Is this information Correct Y/n " + GetParam().typed;
  EXPECT_EQ(RowText(dot - 1), shown.substr(0, shown.find_last_not_of(' ') + 1));
}

INSTANTIATE_TEST_SUITE_P(Lines, Confirmation,
                         ::testing::Values(ConfirmCase{"N", false}, ConfirmCase{"n", false},
                                           ConfirmCase{"no way", false}, ConfirmCase{"", true},
                                           ConfirmCase{"Y", true}, ConfirmCase{"y", true},
                                           ConfirmCase{" n", true}, ConfirmCase{"x", true}));

TEST_F(QuestionnaireTest, AnswersGoThroughTheLineEditor) {
  // First name: Backspace and Ctrl-S correct the end. Last name: Esc clears
  // "Zed", whose letters stay in the template over "Nora", so "Lo" and Ctrl-F
  // recall "da". City: Ctrl-A clears "Ab", Ctrl-D recalls three letters.
  std::string keys =
      "Norx\x08"
      "a\x13"
      "a\r"               // Nora
      "Zed\x1b"
      "Lo\x06\r"          // Lo + "da" recalled
      "Ab\x01"
      "\x04\x04\x04X\r"   // "Abd" recalled, then X
      + SampleAnswers().After("City").Typed();
  ASSERT_EQ(Run(keys), -1);
  EXPECT_EQ(Str(profile.FirstName), "Nora");
  EXPECT_EQ(Str(profile.LastName), "Loda");
  EXPECT_EQ(Str(profile.City), "AbdX");
  EXPECT_EQ(RowText(3), "Enter Your First Name ..Nora");
  EXPECT_EQ(RowText(4), "Enter Last name.........Loda");
  EXPECT_EQ(RowText(6), "Enter City..............AbdX");
}

TEST_F(QuestionnaireTest, AnswerStopsAtTheLineEditorsLimit) {
  ASSERT_EQ(Run(Keys(SampleAnswers().Set("FirstName", std::string(kLineEditorLimit + 4, 'q')))), -1);
  EXPECT_EQ(Str(profile.FirstName), std::string(kLineEditorLimit, 'q'));
  // The prompt and the letters wrap onto row 4; every later row moves down
  // by one.
  const std::string prompt = "Enter Your First Name ..";
  EXPECT_EQ(RowText(3), prompt + std::string(kColumns - prompt.size(), 'q'));
  EXPECT_EQ(RowText(4), std::string(prompt.size() + kLineEditorLimit - kColumns, 'q'));
  EXPECT_EQ(RowText(5), "Enter Last name........." + Typed("LastName"));
  EXPECT_EQ(RowText(console.screen().row), ".");
}

TEST_F(QuestionnaireTest, BreakKeyAtAPromptEndsTheRunWith255) {
  terminal.Type("Nora\rQu");
  terminal.TypeBreak();
  EXPECT_EQ(Run(""), 255);
  EXPECT_EQ(RowText(4), "Enter Last name.........Qu^C");
  EXPECT_EQ(console.screen().row, 5);
  EXPECT_EQ(console.screen().column, 1);
}

}  // namespace
}  // namespace zymro::macfix
