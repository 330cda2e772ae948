// Keys at a prompt as terminals really send them: escape sequences that must
// not leak into the answer, the erase and interrupt characters of the saved
// settings, and the bytes of one key spread out by a slow link.
#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {

const char kMacro[] = "FORENAME SURN\r\n";

std::string Trimmed(const std::string& row) {
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

// Types the first answer's keys (ending in Enter) and the rest of the
// dialogue, and returns the first line of the personalised file.
std::string FirstAnswer(const std::vector<std::string>& chunks, SessionOptions options = {}) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", kMacro);
  PtySession s(dir.path(), {ProgramPath("macfix")}, options);
  EXPECT_TRUE(s.WaitForText("Enter Your First Name"));
  for (const std::string& chunk : chunks) {
    s.Type(chunk);
    // After a lone Esc, the program waits a moment for more of a sequence.
    s.Settle(chunk.back() == '\x1b' ? 200 : 30);
  }
  EXPECT_TRUE(s.WaitForText("Enter Last name"));
  s.Type(kTypedAnswersAfterFirst);
  EXPECT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0);
  EXPECT_EQ(s.SttyG(), s.stty_before());
  std::string out = dir.Read("ZYMROUP.MAC");
  return out.substr(0, out.find(' '));
}

TEST(Keys, EscapeSequencesNeverLeakIntoAnAnswer) {
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    std::string answer;
  } cases[] = {
      {"Alt-Up with a Meta prefix", {"A", "\x1b\x1b[A", "B\r"}, "AB"},
      {"Alt-F1 with a Meta prefix", {"A", "\x1b\x1bOP", "B\r"}, "AB"},
      {"X10 mouse report", {"A", "\x1b[M !!", "B\r"}, "AB"},
      {"SGR mouse report", {"A", "\x1b[<0;10;3M\x1b[<0;10;3m", "B\r"}, "AB"},
      {"SS3 with parameters", {"A", "\x1bO5P\x1bO1;5P", "B\r"}, "AB"},
      {"OSC to BEL", {"A", "\x1b]11;rgb:0000/0000/0000\a", "B\r"}, "AB"},
      {"DCS and APC to ST", {"A", "\x1bP1$r0m\x1b\\\x1b_Gi=1\x1b\\", "B\r"}, "AB"},
      {"focus reports", {"A", "\x1b[I\x1b[O", "B\r"}, "AB"},
      {"bracketed paste", {"A", "\x1b[200~Cd\x1b[201~", "B\r"}, "ACdB"},
      {"two Esc together clear the line", {"Jo", "\x1b\x1b", "B\r"}, "B"},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstAnswer(c.chunks), c.answer) << c.what;
}

// The forms other terminals send for their keys, and terminals left in a
// mode by an earlier program: each key acts as the key it is or is ignored
// whole, and the keys around it are typed. Chunks come 30 ms apart.
TEST(Keys, TheKeyFormsOfOtherTerminals) {
  const TestLocale latin1 = LocaleOf("ISO-8859-1");
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    std::string answer;
    bool latin1 = false;
  } cases[] = {
      {"rxvt Shift-Delete", {"Jo", "\x1b[3$", "hn\r"}, "John"},
      {"rxvt Shift-End", {"Jo", "\x1b[8$", "hn\r"}, "John"},
      {"rxvt Shift-F12", {"Jo", "\x1b[24$", "hn\r"}, "John"},
      {"rxvt Shift-Delete in one read", {"Ma\x1b[3$1rsh\r"}, "Ma1rsh"},
      {"8-bit CSI in UTF-8", {"A", "\xc2\x9b" "A", "B\r"}, "AB"},
      {"8-bit CSI, Ctrl-Right in Latin-1", {"A", "\x9b" "1;5C", "B\r"}, "AB", true},
      {"8-bit SS3 F1 in Latin-1", {"A", "\x8fP", "B\r"}, "AB", true},
      {"keypad digits in application mode", {"J", "\x1bOs\x1bOp", "\x1bOn\x1bOk\r"}, "J30.+"},
      {"keypad Enter in application mode", {"Jo", "\x1bOM"}, "Jo"},
      {"kitty Enter", {"Jo", "\x1b[13u"}, "Jo"},
      {"kitty Esc clears", {"xx", "\x1b[27u", "Jo\r"}, "Jo"},
      {"kitty erase", {"Jox", "\x1b[127u", "\r"}, "Jo"},
      {"kitty Ctrl-a clears", {"xx", "\x1b[97;5u", "Jo\r"}, "Jo"},
      {"kitty's other keys", {"J", "\x1b[97u\x1b[57399u", "o\r"}, "Jo"},
      {"modifyOtherKeys Ctrl-a clears", {"xx", "\x1b[27;5;97~", "Jo\r"}, "Jo"},
      {"a title string that never ends, then Enter", {"Jo\x1b]0;title\r"}, "Jo"},
      {"SCO F1 (the X10 mouse prefix), then Enter", {"Jo\x1b[Mhn\r"}, "Jo"},
      {"8-bit OSC in UTF-8, to ST", {"Jo", "\xc2\x9d" "0;t\xc2\x9c", "hn\r"}, "John"},
      {"8-bit DCS in UTF-8, ended by Enter", {"Jo\xc2\x90" "abc\r"}, "Jo"},
      {"a raw 0x9B in UTF-8 is dropped", {"Jo\x9bhn\r"}, "John"},
      {"8-bit OSC in Latin-1, ended by Enter", {"Jo\x9d" "0;title\r"}, "Jo", true},
  };
  for (const Case& c : cases) {
    SessionOptions options;
    if (c.latin1) {
      if (latin1.environment.empty()) continue;  // skipped below
      options.environment = latin1.environment;
      options.latin1_terminal = true;
    }
    EXPECT_EQ(FirstAnswer(c.chunks, options), c.answer) << c.what;
  }
  if (latin1.environment.empty()) GTEST_SKIP() << "the Latin-1 forms: " << latin1.problem;
}

// Ctrl-C as a terminal in an extended keyboard mode sends it raises no
// signal; it is the break key all the same, with the lock keys on or off.
TEST(Keys, CtrlCInTheExtendedFormsIsTheBreakKey) {
  for (const char* key : {"\x1b[99;5u", "\x1b[99;69u", "\x1b[99;133u", "\x1b[99;5:1u",
                          "\x1b[27;5;99~"}) {
    const std::string what = ::testing::PrintToString(std::string(key));
    ScratchDir dir;
    dir.Write("ZYMRO.MAC", kMacro);
    PtySession s(dir.path(), {ProgramPath("macfix")});
    ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
    s.Type("John\r");
    ASSERT_TRUE(s.WaitForText("Enter Last name"));
    s.Type("Ma");
    s.Settle(30);
    s.Type(key);
    ASSERT_TRUE(s.WaitForExit()) << what;
    EXPECT_EQ(s.exit_code(), 255) << what;
    EXPECT_NE(s.ScreenText().find("Ma^C"), std::string::npos) << what << "\n" << s.ScreenText();
    EXPECT_EQ(s.SttyG(), s.stty_before()) << what;
    if (dir.Exists("ZYMROUP.MAC")) {
      EXPECT_EQ(dir.Read("ZYMROUP.MAC"), "") << what;
    }
  }
}

TEST(Keys, TheSavedEraseCharacterErases) {
  for (unsigned char erase : {0x7f, 0x08, 0x17}) {
    SessionOptions options;
    options.control_characters = {{VERASE, erase}};
    EXPECT_EQ(FirstAnswer({"Jox", std::string(1, static_cast<char>(erase)), "\r"}, options), "Jo")
        << int(erase);
  }
}

// Ctrl-C is the break key and the erase character erases, whatever the saved
// interrupt character; the saved settings come back unchanged.
TEST(Keys, CtrlCIsTheBreakKeyWhateverTheSavedInterruptCharacter) {
  for (unsigned char intr : {0x18, 0x7f, 0x03}) {
    ScratchDir dir;
    dir.Write("ZYMRO.MAC", kMacro);
    SessionOptions options;
    options.control_characters = {{VINTR, intr}, {VERASE, 0x7f}};
    PtySession s(dir.path(), {ProgramPath("macfix")}, options);
    ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
    s.Type("Jox\x7f");
    s.Settle(50);
    ASSERT_FALSE(s.exited()) << int(intr);
    EXPECT_EQ(Trimmed(s.Row(3)), "Enter Your First Name ..Jo") << int(intr);
    s.Type("\x03");
    ASSERT_TRUE(s.WaitForExit()) << int(intr);
    EXPECT_EQ(s.exit_code(), 255) << int(intr);
    EXPECT_EQ(Trimmed(s.Row(3)), "Enter Your First Name ..Jo^C") << int(intr);
    EXPECT_EQ(s.SttyG(), s.stty_before()) << int(intr);
    EXPECT_EQ(s.Settings().c_cc[VINTR], intr);
  }
}

// A link with jitter: the bytes of an arrow key 100 ms apart are one key; a
// lone Esc acts within 150 ms.
TEST(Keys, ASequenceSpreadOutByASlowLinkIsOneKey) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", kMacro);
  PtySession s(dir.path(), {ProgramPath("macfix")});
  ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
  s.Type("Jo");
  ASSERT_TRUE(s.WaitForText("..Jo"));
  for (const char* byte : {"\x1b", "[", "1", ";", "5", "C"}) {
    s.Type(byte);
    ::usleep(100000);
  }
  s.Type("x");
  ASSERT_TRUE(s.WaitForText("..Jox"));
  EXPECT_EQ(Trimmed(s.Row(3)), "Enter Your First Name ..Jox");

  const auto typed = std::chrono::steady_clock::now();
  s.Type("\x1b");
  ASSERT_TRUE(s.WaitUntil([&] { return Trimmed(s.Row(3)) == "Enter Your First Name .."; }));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - typed);
  EXPECT_LE(took.count(), 150);
  s.Type("\x03");
  ASSERT_TRUE(s.WaitForExit());
}

// Keys typed with a person's pauses: Esc and the keys after it are Esc and
// those keys; an Alt combination comes in one write and is ignored; a
// sequence spread out by a slow link is still one key.
TEST(Keys, EscAndTheKeysAfterItAreToldFromAltAndFromASlowSequence) {
  struct Write {
    int pause_ms;  // before the write
    std::string bytes;
  };
  struct Case {
    const char* what;
    std::vector<Write> writes;  // the first answer, ending in Enter
    std::string answer;
  } cases[] = {
      {"Esc, then Jo, 40 ms apart",
       {{0, "Xx"}, {40, "\x1b"}, {40, "J"}, {40, "o"}, {40, "\r"}}, "Jo"},
      {"Esc, then O'Brien, 60 ms apart",
       {{0, "Ab"}, {60, "\x1b"}, {60, "O"}, {60, "'"}, {60, "B"}, {60, "rien\r"}}, "O'Brien"},
      {"Esc, then [1 and Enter, 50 ms apart",
       {{0, "Jo"}, {50, "\x1b"}, {50, "["}, {50, "1"}, {50, "\r"}}, "[1"},
      // After a pause an SS3 or CSI that no key sends is the keys typed.
      {"Esc, then Oksana, 50 ms apart",
       {{0, "Xyz"}, {50, "\x1b"}, {50, "O"}, {50, "k"}, {50, "s"}, {50, "ana\r"}}, "Oksana"},
      {"Esc, then [Pete], 50 ms apart",
       {{0, "Xyz"}, {50, "\x1b"}, {50, "["}, {50, "P"}, {50, "e"}, {50, "te]\r"}}, "[Pete]"},
      {"Alt-J in one write", {{0, "Jo"}, {50, "\x1bJ"}, {50, "x\r"}}, "Jox"},
      {"an arrow split by 100 ms", {{0, "Jo"}, {50, "\x1b"}, {100, "["}, {100, "A"}, {50, "x\r"}},
       "Jox"},
      {"F1 split by 100 ms", {{0, "Jo"}, {50, "\x1b"}, {100, "O"}, {100, "P"}, {50, "x\r"}}, "Jox"},
      {"Alt-Shift-P, then hn, 100 ms apart", {{0, "Jo"}, {100, "\x1bP"}, {100, "h"}, {100, "n"}, {100, "\r"}},
       "John"},
      {"Alt-], then hn, 100 ms apart", {{0, "Jo"}, {100, "\x1b]"}, {100, "h"}, {100, "n"}, {100, "\r"}},
       "John"},
      {"Alt-[, then hn, 100 ms apart", {{0, "Jo"}, {100, "\x1b["}, {100, "h"}, {100, "n\r"}}, "John"},
      {"keypad 1 with its ESC split off by 40 ms", {{0, "Jo"}, {100, "\x1b"}, {40, "Oqhn\r"}},
       "Jo1hn"},
      {"keypad Enter with its ESC split off by 100 ms", {{0, "Jo"}, {100, "\x1b"}, {100, "OM"}},
       "Jo"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("ZYMRO.MAC", kMacro);
    PtySession s(dir.path(), {ProgramPath("macfix")});
    ASSERT_TRUE(s.WaitForText("Enter Your First Name")) << c.what;
    for (const Write& write : c.writes) {
      ::usleep(static_cast<useconds_t>(write.pause_ms) * 1000);
      s.Type(write.bytes);
    }
    EXPECT_TRUE(s.WaitForText("Enter Last name")) << c.what << "\n" << s.ScreenText();
    s.Type(kTypedAnswersAfterFirst);
    ASSERT_TRUE(s.WaitForExit()) << c.what;
    EXPECT_EQ(s.exit_code(), 0) << c.what;
    const std::string out = dir.Read("ZYMROUP.MAC");
    EXPECT_EQ(out.substr(0, out.find(' ')), c.answer) << c.what;
  }
}

// Answers typed (or pasted) before the program took the terminal went
// through the terminal's own line settings, which turned each Enter into LF:
// they are read as typed, each Enter ending its answer, and the run makes
// the same file as the same answers given to a batch run. A Ctrl-J typed
// once the program holds the terminal is still ignored.
TEST(Keys, AnswersTypedBeforeTheScreenAppearsAreReadAsTyped) {
  const char kFullMacro[] =
      "FORENAME|SURN|CITY|STATE\r\n"
      "dial 000-000-0000 born 00-00-00\r\n";
  auto batch = [&](const std::string& answers) {
    ScratchDir dir;
    dir.Write("ZYMRO.MAC", kFullMacro);
    SessionOptions options;
    options.stdin_from_terminal = false;
    options.stdin_bytes = answers;
    PtySession s(dir.path(), {ProgramPath("macfix"), "--batch"}, options);
    EXPECT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.exit_code(), 0) << s.Stderr();
    return dir.Read("ZYMROUP.MAC");
  };
  const std::string after_last_name = SampleAnswers().After("LastName").Typed();
  struct Case {
    const char* what;
    std::string typed_ahead;
    std::string typed;  // once the last name is asked; nothing when empty
    std::string batch_answers;
  } cases[] = {
      {"every answer typed ahead", kTypedAnswers, "", kBatchAnswers},
      // Ctrl-D recalls the first name into the last name; the terminal's
      // line settings had turned it into NUL.
      {"Ctrl-D typed ahead", "Jo\r\x04\x04\r" + after_last_name, "",
       SampleAnswers().Set("LastName", SampleAnswerOf("FirstName").typed).Batch()},
      // Ctrl-@ (NUL) typed ahead cannot be told from a Ctrl-D stored so:
      // it acts as Ctrl-D. Typed at the prompt it is ignored.
      {"Ctrl-@ typed ahead", std::string("Jo\r\0\0\r", 6) + after_last_name, "",
       SampleAnswers().Set("LastName", SampleAnswerOf("FirstName").typed).Batch()},
      {"Ctrl-@ typed at the prompt", "Jo\r", std::string("Ma\0rsh\r", 7) + after_last_name,
       kBatchAnswers},
      {"Ctrl-J typed at the prompt", "Jo\r", "Ma\nrsh\r" + after_last_name, kBatchAnswers},
      // The settings made both of a CR LF pair typed ahead line feeds: two
      // Enters, as the same lines given twice ended to a batch run.
      {"a paste with CR LF line ends typed ahead", SampleAnswers().Joined("\r\n"), "",
       SampleAnswers().Joined("\n\n")},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("ZYMRO.MAC", kFullMacro);
    SessionOptions options;
    options.typed_ahead = c.typed_ahead;
    PtySession s(dir.path(), {ProgramPath("macfix")}, options);
    if (!c.typed.empty()) {
      ASSERT_TRUE(s.WaitForText("Enter Last name")) << c.what << "\n" << s.ScreenText();
      s.Type(c.typed);
    }
    ASSERT_TRUE(s.WaitForExit()) << c.what << "\n" << s.ScreenText();
    EXPECT_EQ(s.exit_code(), 0) << c.what;
    EXPECT_EQ(s.SttyG(), s.stty_before()) << c.what;
    EXPECT_EQ(dir.Read("ZYMROUP.MAC"), batch(c.batch_answers)) << c.what;
  }
}

}  // namespace
}  // namespace zymro::testing
