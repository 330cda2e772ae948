#include <gtest/gtest.h>

#include <string>

#include "base/cp437.h"
#include "macfix/macfix.h"
#include "tests/e2e/screen_capture.h"
#include "tests/support/test_support.h"

namespace zymro::macfix {
namespace {

using testing::Str;

// The nine answers and the confirmation line, each typed and ended by Enter.
struct Answers {
  std::string first = "Nora";
  std::string last = "Quill";
  std::string city = "Harbor Falls";
  std::string state = "VT";
  std::string upload = "E:\\DL\\";
  std::string capture = "E:\\LOG\\";
  std::string phone = "8025550143";
  std::string birth = "070482";
  std::string graphics = "y";
  std::string confirm = "Y";

  std::string Keys() const {
    std::string keys;
    for (const std::string* a :
         {&first, &last, &city, &state, &upload, &capture, &phone, &birth, &graphics, &confirm})
      keys += *a + "\r";
    return keys;
  }
};

class QuestionnaireTest : public ::testing::Test {
 protected:
  // Runs the dialogue on the typed keys; the exit code when it ended the run,
  // -1 when it returned.
  int Run(const std::string& keys) {
    terminal.Type(Text(reinterpret_cast<const unsigned char*>(keys.data()),
                       static_cast<int>(keys.size())));
    return testing::ExitCodeOf([&] { AskUserDetails(console, state.Profile); });
  }
  std::string RowText(int row) const { return testing::TrimmedRowText(console.screen(), row); }
  int ColourAt(int column, int row) const { return console.screen().at(column, row).colour; }

  testing::TestRun run;
  MemoryTerminal terminal;
  Console console{terminal, run};
  MacfixState state;
  const UserProfile& profile = state.Profile;
};

TEST_F(QuestionnaireTest, FillsTheProfileAndDrawsTheScreenOfTheEndToEndCase) {
  // The answers of the end-to-end case macfix_answers_rejected, whose final
  // screen in a real terminal the console must match cell for cell.
  Answers a;
  a.city = "Harbor, Falls";
  a.upload = "E:\\DL";
  a.confirm = "n";
  ASSERT_EQ(Run(a.Keys()), 0);
  EXPECT_EQ(terminal.keys_left(), 0);

  EXPECT_EQ(Str(profile.FirstName), "Nora");
  EXPECT_EQ(Str(profile.LastName), "Quill");
  EXPECT_EQ(Str(profile.City), "Harbor Falls");
  EXPECT_EQ(Str(profile.State), "VT");
  EXPECT_EQ(Str(profile.UploadPath), "E:\\DL\\");
  EXPECT_EQ(Str(profile.CapturePath), "E:\\LOG\\");
  EXPECT_EQ(Str(profile.Phone), "8025550143");
  EXPECT_EQ(Str(profile.BirthDate), "070482");
  EXPECT_EQ(Str(profile.Graphics), "Y");

  const Screen& screen = console.screen();
  const std::string capture = testing::CaptureScreen(
      kRows, kColumns, screen.row, screen.column, [&screen](int column, int row) {
        const Cell& cell = screen.at(column, row);
        return testing::CapturedCell{
            kCp437[cell.byte == 0 ? ' ' : cell.byte],
            (cell.colour & kDefaultForeground) != 0 ? -1 : cell.colour & 15,
            0,  // a terminal that shows colours draws every cell on black
            (cell.colour & kBlink) != 0};
      });
  EXPECT_EQ(testing::ReadCaptureFile(ZYMRO_QUESTIONNAIRE_SCREEN), capture)
      << ZYMRO_QUESTIONNAIRE_SCREEN;
}

TEST_F(QuestionnaireTest, ClearsTheScreenInTheColourOnEntry) {
  console.ConsoleWrite("left over");
  console.SetTextColor(13);
  ASSERT_EQ(Run(Answers().Keys()), -1);
  EXPECT_EQ(ColourAt(70, 25), 13);
  EXPECT_EQ(ColourAt(1, 2), 13);
  EXPECT_EQ(RowText(25), "");
}

TEST_F(QuestionnaireTest, EnterAloneGivesEmptyAnswersAndDefaultPaths) {
  Answers a;
  a.first = a.last = a.city = a.state = a.upload = a.capture = a.graphics = a.confirm = "";
  ASSERT_EQ(Run(a.Keys()), -1);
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
  std::string keys = "A\rB\rC\rD\r\r\r802-555-0143\r80255501430\rABCDEFGHIJ\r"
                     "7/4/1982\r\r1/2/34\r\rY\r";
  ASSERT_EQ(Run(keys), -1);
  EXPECT_EQ(Str(profile.Phone), "ABCDEFGHIJ");
  EXPECT_EQ(Str(profile.BirthDate), "1/2/34");
  // Two rejected phones (two rows each) and two rejected birth dates (one
  // row each) push the graphics prompt from row 18 down to row 24, so the
  // confirmation prompt and the "." each scroll the screen up by one row.
  EXPECT_EQ(RowText(25), ".");
  EXPECT_EQ(RowText(24), "Is this information Correct Y/n Y");
  EXPECT_EQ(RowText(23), "");
  EXPECT_EQ(RowText(22), "Do you want Grapics  Y/N..");
  EXPECT_EQ(RowText(20), "Enter Birth Date ###### 1/2/34");
  EXPECT_EQ(RowText(19), "Enter Birth Date ######");
  EXPECT_EQ(RowText(18), "Enter Birth Date ###### 7/4/1982");
  EXPECT_EQ(RowText(17), "Phone Number use this format ########## ABCDEFGHIJ");
  EXPECT_EQ(RowText(16), "Use format given.  It will cause problems other wise.");
  EXPECT_EQ(RowText(15), "Phone Number use this format ########## 80255501430");
  EXPECT_EQ(RowText(13), "Phone Number use this format ########## 802-555-0143");
  EXPECT_EQ(RowText(1), "Enter Your First Name ..A");  // title and blank row scrolled away
}

struct ConfirmCase {
  std::string typed;
  int exit_code;  // -1: the dialogue returns
};
std::ostream& operator<<(std::ostream& out, const ConfirmCase& c) {
  return out << '"' << c.typed << '"';
}
class Confirmation : public QuestionnaireTest,
                     public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(Confirmation, EndsTheRunOnlyOnN) {
  Answers a;
  a.confirm = GetParam().typed;
  EXPECT_EQ(Run(a.Keys()), GetParam().exit_code);
  EXPECT_EQ(RowText(21), ".");
  EXPECT_EQ(ColourAt(1, 21), 7);
  std::string shown = "Is this information Correct Y/n " + GetParam().typed;
  EXPECT_EQ(RowText(20), shown.substr(0, shown.find_last_not_of(' ') + 1));
}

INSTANTIATE_TEST_SUITE_P(Lines, Confirmation,
                         ::testing::Values(ConfirmCase{"N", 0}, ConfirmCase{"n", 0},
                                           ConfirmCase{"no way", 0}, ConfirmCase{"", -1},
                                           ConfirmCase{"Y", -1}, ConfirmCase{"y", -1},
                                           ConfirmCase{" n", -1}, ConfirmCase{"x", -1}));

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
      "VT\r\r\r8025550143\r070482\ry\rY\r";
  ASSERT_EQ(Run(keys), -1);
  EXPECT_EQ(Str(profile.FirstName), "Nora");
  EXPECT_EQ(Str(profile.LastName), "Loda");
  EXPECT_EQ(Str(profile.City), "AbdX");
  EXPECT_EQ(RowText(3), "Enter Your First Name ..Nora");
  EXPECT_EQ(RowText(4), "Enter Last name.........Loda");
  EXPECT_EQ(RowText(6), "Enter City..............AbdX");
}

TEST_F(QuestionnaireTest, AnswerStopsAt126Characters) {
  Answers a;
  a.first = std::string(130, 'q');
  ASSERT_EQ(Run(a.Keys()), -1);
  EXPECT_EQ(Str(profile.FirstName), std::string(126, 'q'));
  // 24 prompt bytes and 126 letters wrap onto row 4; every later row moves
  // down by one.
  EXPECT_EQ(RowText(4), std::string(70, 'q'));
  EXPECT_EQ(RowText(5), "Enter Last name.........Quill");
  EXPECT_EQ(RowText(22), ".");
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
