// MACFIX end to end: the questionnaire typed key by key in a real
// pseudo-terminal, the screen it leaves, and the personalised macro file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {

// Climbs three directories from this source file (tests/e2e, then tests, then the root) to reach
// examples/ZYMRO.MAC, so the test and the examples must keep their places relative to each other.
// A file that cannot be opened records a failure and yields an empty string, which the caller has
// to check.
std::string SampleMacroFile() {
  const auto path =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples" /
      "ZYMRO.MAC";
  // Binary mode keeps the bytes as stored, since the sample is later compared byte for byte.
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Cuts trailing blanks only; leading ones count in the checks. On a row of nothing but blanks the
// search gives npos, and npos + 1 wraps to 0, so the result is the empty string.
std::string Trimmed(const std::string& row) {
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

// Sends the text one key at a time, then Enter.
void Answer(PtySession& s, const std::string& keys) {
  // The loop goes byte by byte, so a letter of several UTF-8 bytes would be split over several
  // calls.
  for (char key : keys) s.Type(std::string(1, key));
  s.Type("\r");
}

// Sends a lone Esc and gives the program time to take it as the Esc key.
void Escape(PtySession& s) {
  s.Type("\x1b");
  // Function and arrow keys begin with the same byte, as in "\x1b[A". Without the pause, the next
  // key could be read as the rest of such a sequence.
  s.Settle(150);
}

const char kSmallMacro[] = "{send FORENAME SURN|}\r\n{send CITY, STATE|}\r\n";

// The nine answers and the confirmation line.
const std::vector<std::string> kPlainAnswers = {
    "Nora", "Quill", "Harbor, Falls", "VT", "E:\\DL", "", "8025550143", "070482", "y", "n"};

// The samples' personalised lines, the graphics lines apart.
const char kPersonalisedHead[] =
    "; ZYMRO.MAC - macro set for the Zymro terminal, spring release\r\n"
    "; One macro a line: key, a label, then the commands. {send ...} types the\r\n"
    "; text, a bar stands for Enter, a tilde for a half-second pause.\r\n"
    ";\r\n"
    "; -- Logging on -------------------------------------------------------------\r\n"
    "ALT-1 Logon       {wait \"first name?\"}{send Nora|}{wait \"last name?\"}{send Quill|}\r\n"
    "ALT-2 From        {wait \"calling from?\"}{send Port R\x82my Upper, VT|}\r\n"
    "ALT-3 Voice       {wait \"voice number\"}{send 802-555-0143|}\r\n"
    "ALT-4 Data        {wait \"number, digits only\"}{send 8025550143|}\r\n"
    "ALT-5 Birthday    {wait \"birth date (MM-DD-YY)\"}{send 07-04-82|}\r\n"
    "ALT-6 Born        {wait \"birth date, digits only\"}{send 070482|}\r\n"
    "ALT-7 Check       {wait \"last four digits\"}{send ~0143|}\r\n"
    ";\r\n"
    "; -- Screens and menus ------------------------------------------------------\r\n";
const char kPersonalisedTail[] =
    ";\r\n"
    "; -- Files --------------------------------------------------------------------\r\n"
    "ALT-U Upload      {chdir D:\\ZYMRO\\}{upload *.ZIP}\r\n"
    "ALT-L Capture     {capture E:\\LOGS\\SESSION.LOG}\r\n"
    "ALT-S Signature   {send ~~Nora Quill, Port R\x82my Upper|}\r\n"
    "ALT-X Goodbye     {send G|}{wait \"goodbye\"}{hangup}\r\n";

// Pairs one answer to the graphics question with the only part of the output that depends on it;
// the head and tail are shared by the cases.
struct GraphicsCase {
  const char* typed;
  const char* screens;  // the seven graphics lines as they come out
};
// Lets a failure message show the typed answer in quotes, so that the empty answer is visible too.
// GoogleTest finds it because it stands in the same namespace as the type.
std::ostream& operator<<(std::ostream& out, const GraphicsCase& c) {
  return out << '"' << c.typed << '"';
}

class SampleDialogue : public ::testing::TestWithParam<GraphicsCase> {};

TEST_P(SampleDialogue, WritesThePersonalisedMacroFile) {
  const std::string sample = SampleMacroFile();
  // Stops here if the sample could not be read, before an empty input leads to confusing failures
  // further on.
  ASSERT_FALSE(sample.empty());
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", sample);
  PtySession s(dir.path(), {ProgramPath("macfix")});
  ASSERT_TRUE(s.WaitForText("Enter Your First Name .."));
  Answer(s, "Nora");
  Answer(s, "Quill");
  ASSERT_TRUE(s.WaitForText("Enter City"));
  // Sent in one call so that the two bytes of the accented letter stay together, which Answer
  // would not do.
  s.Type("Port R\xC3\xA9my, Upper\r");  // a code page 437 letter, typed in UTF-8
  Answer(s, "VT");
  ASSERT_TRUE(s.WaitForText("Enter Upload drive"));
  Answer(s, "D");
  Answer(s, "E:\\LOGS");
  ASSERT_TRUE(s.WaitForText("Phone Number use this format"));
  Answer(s, "8025550143");
  Answer(s, "070482");
  ASSERT_TRUE(s.WaitForText("Do you want Grapics"));
  Answer(s, GetParam().typed);
  ASSERT_TRUE(s.WaitForText("Is this information Correct Y/n "));
  Answer(s, "y");
  ASSERT_TRUE(s.WaitForExit());

  EXPECT_EQ(s.exit_code(), 0);
  EXPECT_EQ(s.Stdout(), "");
  EXPECT_EQ(s.Stderr(), "");
  EXPECT_TRUE(s.SettingsRestored());
  // Accepting the answers replaces the questionnaire, whose top row reads "MACFIX  v1.01", with a
  // screen of another title. ExpectRejectedRun checks that this title is absent.
  EXPECT_EQ(Trimmed(s.Row(1)), "                      Zymro Macro Update Program v1.02");
  EXPECT_EQ(dir.Read("ZYMRO.MAC"), sample);
  EXPECT_EQ(dir.Read("ZYMROUP.MAC"),
            std::string(kPersonalisedHead) + GetParam().screens + kPersonalisedTail);
}

// An empty answer counts as no. The replies differ in letter and case from line to line: animation
// takes "y" or "N", boxes "Y" or "n", menus "C" or "M", so one uniform replacement would not pass.
// The names go by index, and a third case would also be called "No", a duplicate GoogleTest
// refuses; extend the naming along with the values.
INSTANTIATE_TEST_SUITE_P(
    Graphics, SampleDialogue,
    ::testing::Values(
        GraphicsCase{"yes",
                     "ALT-8 Screens     (Graphics Prompt) {wait \"colour screens?\"}{send Y|}\r\n"
                     "ALT-9 Boxes       (Graphics Prompt) {wait \"line drawing?\"}{send Y|}\r\n"
                     "ALT-0 Pictures    (Graphics Prompt) {wait \"pictures?\"}{send Y|}\r\n"
                     "ALT-A Animation   (Graphics Prompt) {wait \"animation?\"}{send y|}\r\n"
                     "ALT-B Menus       (Graphics Prompt) {wait \"menu type?\"}{send C|}\r\n"
                     "ALT-C Editor      (Graphics Prompt) {wait \"full screen editor?\"}{send Y|}\r\n"
                     "ALT-D Quick       (Graphics Prompt) {wait \"quick logon?\"}{send Y}{pause 1}\r\n"},
        GraphicsCase{"",
                     "ALT-8 Screens     (Graphics Prompt) {wait \"colour screens?\"}{send N|}\r\n"
                     "ALT-9 Boxes       (Graphics Prompt) {wait \"line drawing?\"}{send n|}\r\n"
                     "ALT-0 Pictures    (Graphics Prompt) {wait \"pictures?\"}{send N|}\r\n"
                     "ALT-A Animation   (Graphics Prompt) {wait \"animation?\"}{send N|}\r\n"
                     "ALT-B Menus       (Graphics Prompt) {wait \"menu type?\"}{send M|}\r\n"
                     "ALT-C Editor      (Graphics Prompt) {wait \"full screen editor?\"}{send N|}\r\n"
                     "ALT-D Quick       (Graphics Prompt) {wait \"quick logon?\"}{send N}{pause 1}\r\n"}),
    [](const auto& info) { return info.index == 0 ? std::string("Yes") : std::string("No"); });

// Starts macfix on the small macro file with a stale ZYMROUP.MAC beside it.
struct DialogueRun {
  DialogueRun() {
    dir.Write("ZYMRO.MAC", kSmallMacro);
    // The old content makes the later check for an empty file meaningful: the run itself must have
    // emptied it. Both files are written before the program starts, as it may open them at once.
    dir.Write("ZYMROUP.MAC", "stale output\r\n");
    session = std::make_unique<PtySession>(dir.path(), std::vector<std::string>{ProgramPath("macfix")});
  }
  ScratchDir dir;
  // Declared after the directory, so it is destroyed first and the session is over before its
  // directory goes. The pointer also lets the start wait until the files are written.
  std::unique_ptr<PtySession> session;
};

// Call it only after the program has exited, since it reads the exit code and the final state of
// the files.
void ExpectRejectedRun(DialogueRun& run) {
  PtySession& s = *run.session;
  EXPECT_EQ(s.exit_code(), 0);
  EXPECT_EQ(s.Stdout(), "");
  EXPECT_EQ(s.Stderr(), "");
  EXPECT_TRUE(s.SettingsRestored());
  // Existence and content are checked apart: a rejected run leaves an empty output file and does
  // not remove it.
  EXPECT_TRUE(run.dir.Exists("ZYMROUP.MAC"));
  EXPECT_EQ(run.dir.Read("ZYMROUP.MAC"), "");
  EXPECT_EQ(run.dir.Read("ZYMRO.MAC"), kSmallMacro);
  EXPECT_EQ(s.ScreenText().find("Zymro Macro Update Program"), std::string::npos);
}

TEST(MacfixDialogue, RejectingLeavesTheDialogueOnTheScreenAndTheOutputEmpty) {
  DialogueRun run;
  PtySession& s = *run.session;
  ASSERT_TRUE(s.WaitForText("Enter Your First Name .."));
  // Only the first question is waited for. The remaining answers are typed ahead, so the program
  // must keep early keys and hand them to the questions in order.
  for (const std::string& answer : kPlainAnswers) Answer(s, answer);
  ASSERT_TRUE(s.WaitForExit());
  ExpectRejectedRun(run);

  struct RowCheck {
    int row;
    std::string text;
    // Columns count from 1. The positions are mostly the first and last cells of a stretch, which
    // catches a colour that starts late or runs over.
    std::vector<std::pair<int, int>> colours;  // (column, foreground)
  };
  // On row 3 the question fills columns 1 to 24 in colour 7 and "Nora" columns 25 to 28 in colour
  // 14. On row 15 the format marks at 30 to 39 have colour 15 and the answer starts at 41, after
  // one blank.
  const std::vector<RowCheck> rows = {
      {1, "                               MACFIX  v1.01", {{32, 11}, {44, 11}}},
      {2, "", {}},
      {3, "Enter Your First Name ..Nora", {{1, 7}, {24, 7}, {25, 14}, {28, 14}}},
      {4, "Enter Last name.........Quill", {{1, 7}, {24, 7}, {25, 14}}},
      {5, "", {}},
      {6, "Enter City..............Harbor, Falls", {{1, 7}, {24, 7}, {25, 14}}},
      {7, "Enter State.............VT", {{1, 7}, {25, 14}}},
      {8, "", {}},
      {9, "Default Direcotry is C:\\ZYMRO\\...........", {{1, 7}, {41, 7}}},
      {10, "Enter Upload drive & path\\ eg. C:\\ZYMRO\\ E:\\DL", {{1, 7}, {40, 7}, {42, 14}}},
      {11, "Enter Capture file drive & path\\ eg. C:\\ZYMRO\\", {{1, 7}, {46, 7}}},
      {12, "", {}},
      {13, "When entering Phone number and Birth date do not us separators", {{1, 7}, {62, 7}}},
      {14, "Use format given.  It will cause problems other wise.", {{1, 7}, {53, 7}}},
      {15, "Phone Number use this format ########## 8025550143",
       {{1, 7}, {28, 7}, {30, 15}, {39, 15}, {41, 14}, {50, 14}}},
      {16, "Enter Birth Date ###### 070482", {{1, 7}, {16, 7}, {18, 15}, {23, 15}, {25, 14}}},
      {17, "", {}},
      {18, "Do you want Grapics  Y/N..y", {{1, 7}, {26, 7}, {27, 14}}},
      {19, "", {}},
      {20, "Is this information Correct Y/n n", {{1, 15}, {31, 15}, {33, 12}}},
      {21, ".", {{1, 7}}},
      {22, "", {}},
  };
  for (const RowCheck& r : rows) {
    EXPECT_EQ(Trimmed(s.Row(r.row)), r.text) << "row " << r.row;
    for (auto [column, colour] : r.colours)
      EXPECT_EQ(s.Cell(column, r.row).foreground, colour) << "row " << r.row << " column " << column;
  }
  // The "." occupies column 1 of row 21, so the cursor rests just behind it.
  EXPECT_EQ(s.frame_cursor_row(), 21);
  EXPECT_EQ(s.frame_cursor_column(), 2);
}

// Each refused phone number adds two rows, the warning and the question, while a refused birth
// date adds only its question. Two of the former and one of the latter move the confirmation from
// row 20 to 20 + 2 * 2 + 1 = 25.
TEST(MacfixDialogue, RejectedPhoneNumbersAndBirthDatesMoveTheLaterRowsDown) {
  DialogueRun run;
  PtySession& s = *run.session;
  ASSERT_TRUE(s.WaitForText("Enter Your First Name .."));
  for (const char* answer : {"Nora", "Quill", "Harbor Falls", "VT", "", ""}) Answer(s, answer);
  ASSERT_TRUE(s.WaitForText("Phone Number use this format"));
  Answer(s, "802-555-0143");  // separators: 12 characters
  Answer(s, "80255501430");   // one digit too many
  Answer(s, "8025550143");
  Answer(s, "7/4/1982");
  Answer(s, "070482");
  Answer(s, "");
  ASSERT_TRUE(s.WaitForText("Is this information Correct Y/n "));
  // Sent without Enter, which holds the program at its last question while the unscrolled screen
  // is examined.
  s.Type("n");
  ASSERT_TRUE(s.WaitForText("Correct Y/n n"));

  // Before the Enter: the rejected answers are kept on the screen, each
  // repeated prompt below the last, the confirmation on the bottom row.
  EXPECT_EQ(Trimmed(s.Row(14)), "Use format given.  It will cause problems other wise.");
  EXPECT_EQ(Trimmed(s.Row(15)), "Phone Number use this format ########## 802-555-0143");
  EXPECT_EQ(Trimmed(s.Row(16)), "Use format given.  It will cause problems other wise.");
  EXPECT_EQ(Trimmed(s.Row(17)), "Phone Number use this format ########## 80255501430");
  EXPECT_EQ(Trimmed(s.Row(18)), "Use format given.  It will cause problems other wise.");
  EXPECT_EQ(Trimmed(s.Row(19)), "Phone Number use this format ########## 8025550143");
  EXPECT_EQ(Trimmed(s.Row(20)), "Enter Birth Date ###### 7/4/1982");
  EXPECT_EQ(Trimmed(s.Row(21)), "Enter Birth Date ###### 070482");
  EXPECT_EQ(Trimmed(s.Row(22)), "");
  EXPECT_EQ(Trimmed(s.Row(23)), "Do you want Grapics  Y/N..");
  EXPECT_EQ(Trimmed(s.Row(24)), "");
  EXPECT_EQ(Trimmed(s.Row(25)), "Is this information Correct Y/n n");
  EXPECT_EQ(s.Cell(33, 25).foreground, 12);

  // The Enter scrolls the screen up by one row; the "." lands on row 25.
  // Given back, the terminal scrolls once more for the fresh row below.
  s.Type("\r");
  ASSERT_TRUE(s.WaitForExit());
  ExpectRejectedRun(run);
  // After two scrolls the first name has gone from row 3 to row 1 and the confirmation from 25 to
  // 23. The "." was written between the scrolls, so it moved only from 25 to 24.
  EXPECT_EQ(Trimmed(s.Row(1)), "Enter Your First Name ..Nora");
  EXPECT_EQ(Trimmed(s.Row(21)), "Do you want Grapics  Y/N..");
  EXPECT_EQ(Trimmed(s.Row(23)), "Is this information Correct Y/n n");
  EXPECT_EQ(Trimmed(s.Row(24)), ".");
  EXPECT_EQ(s.Cell(1, 24).foreground, 7);
  EXPECT_EQ(Trimmed(s.Row(25)), "");
  EXPECT_EQ(s.cursor_row(), 25);
  EXPECT_EQ(s.cursor_column(), 1);
}

TEST(MacfixDialogue, LineEditorKeysAsTheUserTypesThem) {
  DialogueRun run;
  PtySession& s = *run.session;
  ASSERT_TRUE(s.WaitForText("Enter Your First Name .."));
  // First name: Backspace (the erase key) and Ctrl-S take back one letter
  // each; arrows, a function key, Tab, Ctrl-Z and Ctrl-\ do nothing.
  s.Type("Norx");
  // "Norx" becomes "Nor" here; the "b" below is added and taken back, and the final "a" completes
  // "Nora".
  s.Type("\x7f");
  s.Type("b\x13");
  s.Type("\x1b[A");
  s.Type("\x1bOP");
  // In a terminal's default modes the last two bytes would stop or quit the process. The run going
  // on shows that they arrive as plain keys.
  s.Type("\t\x1a\x1c");
  s.Type("a\r");
  // Last name: Esc clears a wrong start, whose letters stay in the template
  // over "Nora"; Ctrl-D recalls one letter and Ctrl-F the rest of the line.
  ASSERT_TRUE(s.WaitForText("Enter Last name"));
  s.Type("Quxz");
  Escape(s);
  // The clearing must remove the letters from the screen as well as from the line being edited.
  EXPECT_EQ(Trimmed(s.Row(4)), "Enter Last name.........");
  s.Type("\x04");
  s.Type("\x06");
  s.Type("\r");  // recalls "Quxz"
  // City: Ctrl-A clears what was typed; Ctrl-F then recalls the template.
  ASSERT_TRUE(s.WaitForText("Enter City"));
  s.Type("Har");
  s.Type("\x01");
  s.Type("\x06");
  s.Type("\r");  // "Harz": "Har" over the template "Quxz"
  // State: more than 126 letters stop at 126.
  ASSERT_TRUE(s.WaitForText("Enter State"));
  // The four surplus letters are dropped, yet the Enter after them still ends the answer.
  s.Type(std::string(130, 'S') + "\r");
  for (const char* answer : {"", "", "8025550143", "070482", "n", "y"}) Answer(s, answer);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0);
  EXPECT_TRUE(s.SettingsRestored());
  // The comma after "Harz" belongs to the macro text, not to the answer. The paths, phone number
  // and birth date leave no trace because the small macro file has no place for them.
  EXPECT_EQ(run.dir.Read("ZYMROUP.MAC"),
            "{send Nora Quxz|}\r\n{send Harz, " + std::string(126, 'S') + "|}\r\n");
}

TEST(MacfixDialogue, EscShowsTheErasedLine) {
  DialogueRun run;
  PtySession& s = *run.session;
  ASSERT_TRUE(s.WaitForText("Enter Your First Name .."));
  s.Type("Nor");
  // The letters must be on the screen before Esc is sent, or there would be nothing to see erased.
  ASSERT_TRUE(s.WaitForText("..Nor"));
  Escape(s);
  EXPECT_EQ(Trimmed(s.Row(3)), "Enter Your First Name ..");
  // The question is 24 characters long, so column 25 is where the answer begins again.
  EXPECT_EQ(s.cursor_column(), 25);
  EXPECT_EQ(s.cursor_row(), 3);
  s.Type("\x03");
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 255);
}

TEST(MacfixDialogue, CtrlCAtAPromptEndsTheRunWith255) {
  DialogueRun run;
  PtySession& s = *run.session;
  ASSERT_TRUE(s.WaitForText("Enter Your First Name .."));
  Answer(s, "Nora");
  ASSERT_TRUE(s.WaitForText("Enter Last name"));
  s.Type("Qu");
  // Waiting for the echo fixes what stands on the row when the break key arrives, which the check
  // of the whole row below relies on.
  ASSERT_TRUE(s.WaitForText(".Qu"));
  s.Type("\x03");
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 255);
  EXPECT_EQ(Trimmed(s.Row(4)), "Enter Last name.........Qu^C");
  // Column 27 is the "^": the question takes 24 columns and "Qu" the next two.
  EXPECT_EQ(s.Cell(27, 4).foreground, 14);  // in the answer colour
  EXPECT_EQ(s.cursor_row(), 5);
  EXPECT_EQ(s.cursor_column(), 1);
  EXPECT_TRUE(s.SettingsRestored());
  EXPECT_EQ(s.Stdout(), "");
  // The stale content is gone although the run was broken off, so the output is emptied before the
  // questions are finished.
  EXPECT_EQ(run.dir.Read("ZYMROUP.MAC"), "");
  EXPECT_EQ(run.dir.Read("ZYMRO.MAC"), kSmallMacro);
}

}  // namespace
}  // namespace zymro::testing
