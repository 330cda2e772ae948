// Terminals in the locale's character set: a Latin-1 terminal gets the
// screen in its own bytes, with ASCII stand-ins for the shades it lacks, and
// what is typed on it is stored in code page 437; a locale's set is what it
// is, whatever its name says.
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

}  // namespace
}  // namespace zymro::testing
