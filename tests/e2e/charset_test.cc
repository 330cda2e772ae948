// Terminals in the locale's character set: a Latin-1 terminal gets the
// screen in its own bytes, with ASCII stand-ins for the shades it lacks, and
// what is typed on it is stored in code page 437; a terminal of several
// bytes a character is read a whole character at a time; batch answers take
// a line of UTF-8 as UTF-8 in every locale; a locale's set is what it is,
// whatever its name says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {

// Ten lines: ten cells of the bar drawn, 35 left.
const char kMacro[] = "FORENAME|SURN|CITY|STATE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n";
const char kRest[] = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n";

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(Latin1Terminal, TypedLettersAreStoredInCodePage437AndShownInLatin1) {
  const TestLocale locale = LocaleOf("ISO-8859-1");
  if (locale.environment.empty()) GTEST_SKIP() << locale.problem;
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", kMacro);
  SessionOptions options;
  options.environment = locale.environment;
  options.latin1_terminal = true;
  PtySession s(dir.path(), {ProgramPath("macfix")}, options);
  ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
  s.Type("Zo\xeb\r");  // as a Latin-1 terminal sends them
  s.Type("M\xfcller\r");
  ASSERT_TRUE(s.WaitForText("Enter City"));
  // The answers shown back in Latin-1, which the screen reads as such.
  EXPECT_NE(s.ScreenText().find("Zo\u00eb"), std::string::npos) << s.ScreenText();
  EXPECT_NE(s.ScreenText().find("M\u00fcller"), std::string::npos) << s.ScreenText();
  s.Type(SampleAnswers().After("LastName").Typed());
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0) << s.Stderr();
  EXPECT_EQ(dir.Read("ZYMROUP.MAC"), std::string("Zo\x89|M\x81ller|Eastbrook|VT\r\n") + kRest);

  // The bar: the dark shade of the cells drawn as '#', the medium shade of
  // the rest as ':'.
  EXPECT_EQ(s.Row(14).substr(0, 66),
            "             0 " + std::string(10, '#') + std::string(35, ':') + " 100 %");
  // Every byte sent: ASCII or a Latin-1 character, never a C1 control (nor a
  // part of UTF-8, whose bytes 128 to 191 would be read as such).
  const std::string& sent = s.Output();
  EXPECT_NE(sent.find("Zo\xeb"), std::string::npos);
  EXPECT_NE(sent.find("M\xfcller"), std::string::npos);
  int c1 = 0;
  for (unsigned char byte : sent) c1 += byte >= 0x80 && byte < 0xA0;
  EXPECT_EQ(c1, 0);
}

// The set is read from the locale itself, for the messages as for the
// screen: a UTF-8 locale whose name does not say so shows outside text to a
// reader that takes UTF-8 (its characters whole), and draws the screen in
// UTF-8.
TEST(LocaleCharset, AUtf8LocaleWhoseNameSaysNothingIsUtf8) {
  const TestLocale locale = LocaleOf("UTF-8", true);
  if (locale.environment.empty()) GTEST_SKIP() << locale.problem;
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", kMacro);
  SessionOptions options;
  options.environment = locale.environment;
  options.no_terminal = true;
  // U+011B, whose second byte is 0x9B: one character to a UTF-8 reader.
  PtySession wrong(dir.path(), {ProgramPath("macfix"), "--\xc4\x9b"}, options);
  ASSERT_TRUE(wrong.WaitForExit());
  EXPECT_EQ(wrong.exit_code(), 1);
  EXPECT_EQ(wrong.Stderr().substr(0, wrong.Stderr().find('\n') + 1),
            "macfix: unrecognized option '--\xc4\x9b'\n");

  options.no_terminal = false;
  PtySession s(dir.path(), {ProgramPath("macfix")}, options);
  ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
  s.Type(SampleAnswers().Set("FirstName", "Zo\xc3\xab").Set("LastName", "M\xc3\xbcller").Typed());
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(dir.Read("ZYMROUP.MAC"), std::string("Zo\x89|M\x81ller|Eastbrook|VT\r\n") + kRest);
  EXPECT_EQ(s.Row(14).substr(0, 15 + 45 * 3),
            "             0 " + Repeat("\u2593", 10) + Repeat("\u2592", 35));
}

// The first line of the output, the four answers it is made of.
std::string FirstLine(const ScratchDir& dir) {
  const std::string out = dir.Read("ZYMROUP.MAC");
  return out.substr(0, out.find('\r'));
}

// ... as the sample answers make it, with these names.
std::string FirstLineWith(const std::string& first_name, const std::string& last_name) {
  return first_name + "|" + last_name + "|" + SampleAnswerOf("City").kept + "|" +
         SampleAnswerOf("State").kept;
}

// One table of locales: the first name a line of UTF-8 as a script writes
// it, the last name a line in the locale's own set, as batch answers; and
// the first name typed on the screen and in line mode in the locale's set.
TEST(LocaleCharset, EachLocaleReadsItsLinesAndKeysByOneRule) {
  const struct {
    const char* charmap;
    std::string own;        // a name in the set's bytes
    std::string own_cp437;  // ... as stored
    bool several_bytes = true;  // a set of several bytes a character
  } cases[] = {
      {"UTF-8", "M\xc3\xbcller", "M\x81ller", false},
      {"UTF-8", "Jose\xcc\x81", "Jos\x82", false},  // e and a combining acute: e acute
      {"ISO-8859-1", "M\xfcller", "M\x81ller", false},
      {"KOI8-R", "Ma\x80rsh", "Ma\xc4rsh", false},  // a box line
      {"BIG5", "Jo\xb1ihn", "John"},                 // a Han character dropped whole
      {"GB18030", "Pe\x81\x30\x8a\x39" "a", "Pe\xa4" "a"},  // n tilde, four bytes
      {"SHIFT_JIS", "Jo\x83" "Ahn", "John"},  // a katakana
      {"EUC-JP", "Jos\x8f\xab\xb1", "Jos\x82"},  // e acute
      {"EUC-KR", "Ma\xa6\xa1rsh", "Ma\xc4rsh"},
      // A character cut short: the byte that cannot go on it ends it, and is
      // read afresh.
      {"GB18030", "Jo\x81\x30hn", "John"},
      {"EUC-JP", "Jo\x8f\x50hn", "JoPhn"},
      {"BIG5", "Jo\xa4?hn", "Jo?hn"},
  };
  std::string skipped;
  for (const auto& c : cases) {
    const TestLocale locale = LocaleOf(c.charmap, true);
    if (locale.environment.empty()) {
      skipped += std::string("\n") + c.charmap + ": " + locale.problem;
      continue;
    }
    ScratchDir dir;
    dir.Write("ZYMRO.MAC", kMacro);
    SessionOptions options;
    options.environment = locale.environment;
    options.stdin_from_terminal = false;
    options.stdin_bytes =
        SampleAnswers().Set("FirstName", "Jo\xc3\xa9").Set("LastName", c.own).Batch();
    {
      PtySession batch(dir.path(), {ProgramPath("macfix"), "--batch"}, options);
      ASSERT_TRUE(batch.WaitForExit()) << c.charmap;
      EXPECT_EQ(batch.exit_code(), 0) << c.charmap << " " << batch.Stderr();
      EXPECT_EQ(FirstLine(dir), FirstLineWith("Jo\x82", c.own_cp437)) << c.charmap;
    }
    for (const char* term : {"TERM=xterm", "TERM=dumb"}) {
      SessionOptions typed;
      typed.environment = locale.environment;
      typed.environment.push_back(term);
      PtySession s(dir.path(), {ProgramPath("macfix")}, typed);
      ASSERT_TRUE(s.WaitForText("First Name")) << c.charmap << " " << term;
      s.Type(SampleAnswers().Set("FirstName", c.own).Typed());
      ASSERT_TRUE(s.WaitForExit()) << c.charmap << " " << term;
      EXPECT_EQ(s.exit_code(), 0) << c.charmap << " " << term << " " << s.Stderr();
      EXPECT_EQ(FirstLine(dir), FirstLineWith(c.own_cp437, SampleAnswerOf("LastName").kept))
          << c.charmap << " " << term;
      // A set of several bytes a character gets the screen in ASCII alone
      // (in line mode the terminal echoes what was typed).
      if (c.several_bytes && std::string(term) == "TERM=xterm") {
        int high = 0;
        for (unsigned char byte : s.Output()) high += byte >= 0x80;
        EXPECT_EQ(high, 0) << c.charmap << " " << term;
      }
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << "these locales were left out:" << skipped;
}

// Outside text in messages: the controls that reorder a line are escaped
// for a UTF-8 reader; a Latin-1 reader sees its own characters, and only the
// bytes that are controls in its set escaped.
TEST(LocaleCharset, MessagesEscapeWhatActsInTheReadersSet) {
  const struct {
    const char* charmap;
    std::string argument;
    std::string shown;
  } cases[] = {
      {"UTF-8", "--x\xe2\x80\xae" "exe", "--x\\u202eexe"},
      {"UTF-8", "--\xe2\x81\xa6x", "--\\u2066x"},
      {"ISO-8859-1", "--A\xc2\x9b" "B", "--A\xc2\\x9bB"},
  };
  for (const auto& c : cases) {
    const TestLocale locale = LocaleOf(c.charmap, true);
    if (locale.environment.empty()) GTEST_SKIP() << c.charmap << ": " << locale.problem;
    ScratchDir dir;
    SessionOptions options;
    options.environment = locale.environment;
    options.no_terminal = true;
    PtySession s(dir.path(), {ProgramPath("macfix"), c.argument}, options);
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.exit_code(), 1);
    EXPECT_EQ(s.Stderr().substr(0, s.Stderr().find('\n')),
              "macfix: unrecognized option '" + c.shown + "'") << c.charmap;
  }
  // A -C folder's name, in the report of its absence.
  const TestLocale utf8 = LocaleOf("UTF-8", true);
  ScratchDir dir;
  SessionOptions options;
  options.environment = utf8.environment;
  options.no_terminal = true;
  PtySession s(dir.path(), {ProgramPath("macfix"), "-C", "gcc\xe2\x80\xae" "txt"}, options);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 3);
  EXPECT_NE(s.Stderr().find("gcc\\u202etxt"), std::string::npos) << s.Stderr();
}

}  // namespace
}  // namespace zymro::testing
