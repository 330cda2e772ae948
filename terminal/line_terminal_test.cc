#include "terminal/line_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>
#include <thread>

#include "base/charset.h"
#include "console/console.h"
#include "tests/support/test_support.h"

namespace zymro {
namespace {

// What the line editing let through of keys sent as sequences is taken out
// whole, as the screen reads them; every other byte stays as it is.
TEST(LineSequenceFilter, TakesOutEveryKeySequenceWhole) {
  char32_t latin1_upper[128];
  for (int i = 0; i < 128; ++i) latin1_upper[i] = static_cast<char32_t>(0x80 + i);
  const Charset latin1 = Charset::ForBytes(latin1_upper);
  const Charset big5 = Charset::ForCodeset("BIG5");
  struct Case {
    const char* what;
    std::vector<std::string> pieces;  // the line as read, the last ending it
    std::string kept;
    const Charset* charset = nullptr;
  } cases[] = {
      {"plain text and control bytes", {"Jo\x01h\x7fn\xc3\xa9"}, "Jo\x01h\x7fn\xc3\xa9"},
      {"an arrow", {"Jo\x1b[Ahn"}, "John"},
      {"function keys, Alt, Meta", {"J\x1b[15~o\x1bOP\x1bx\x1b\x1b[Bhn"}, "John"},
      {"rxvt's Shift-Delete", {"Jo\x1b[3$hn"}, "John"},
      {"a report and a mouse report", {"J\x1b]11;rgb:0/0/0\ao\x1b[M !!hn"}, "John"},
      {"the keypad types its characters", {"\x1bOs\x1bOp\x1bOn\x1bOM"}, "30."},
      {"kitty's erase erases", {"Jox\x1b[127u"}, "Jox\b"},
      {"a sequence cut off keeps what cut it", {"J\x1b[1\x01o\x1b[\xc3\xa9"}, "J\x01o\xc3\xa9"},
      {"a sequence open at the end of the line", {"Jo\x1b[1;5"}, "Jo"},
      {"a lone Esc", {"J\x1bo"}, "J"},  // Alt-o
      {"8-bit CSI in UTF-8", {"J\xc2\x9b" "Ao"}, "Jo"},
      {"a raw 0x9B in UTF-8 is no CSI: left to the line's reading", {"Jo\x9b" "B"}, "Jo\x9b" "B"},
      {"8-bit OSC and DCS in UTF-8", {"J\xc2\x9d" "0;t\xc2\x9co\xc2\x90" "x\x1b\\hn"}, "John"},
      {"8-bit CSI in Latin-1", {"J\x9b" "Ao\xe9"}, "Jo\xe9", &latin1},
      {"a sequence across pieces", {"Jo\x1b[", "1;5Chn"}, "John"},
      {"a character across pieces", {"Jo\xc3", "\xa9"}, "Jo\xc3\xa9"},
      {"8-bit CSI in UTF-8 across pieces", {"Jo\xc2", "\x9b" "Ahn"}, "John"},
      {"a character open at the end of the line", {"Jo\xc3"}, "Jo\xc3"},
      // ... but a broken one is dropped: the byte after it might seem to end it.
      {"a broken character", {"J\xc3o"}, "Jo"},
      {"a BIG5 lead byte cut off by an arrow", {"Jo\xa2\x1b[Ahn"}, "John", &big5},
  };
  for (const Case& c : cases) {
    LineSequenceFilter filter(c.charset);
    std::string kept;
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      const std::string& piece = c.pieces[i];
      unsigned char out[64];
      const int length = filter.Filter(reinterpret_cast<const unsigned char*>(piece.data()),
                                       static_cast<int>(piece.size()), i + 1 == c.pieces.size(), out);
      kept.append(reinterpret_cast<const char*>(out), static_cast<std::size_t>(length));
    }
    EXPECT_EQ(kept, c.kept) << c.what;
  }
}

// The reads line editing hands over, in the line settings (Enter's CR as
// LF, LF as CR), and the answers they give: a CR LF pair is one line end.
TEST(LineReading, ALineEndsAtCrLfOrACrLfPair) {
  using Echo = LineReading::Echo;
  struct Case {
    const char* what;
    std::vector<std::string> reads;
    std::vector<std::string> answers;
    std::vector<Echo> echoes;
  } cases[] = {
      {"Enter", {"Jo\n", "Marsh\n"}, {"Jo", "Marsh"}, {Echo::kAsIs, Echo::kAsIs}},
      {"LF", {"Jo\r", "\r"}, {"Jo", ""}, {Echo::kWipeToNewRow, Echo::kWipeToNewRow}},
      {"CR LF pairs", {"Jo\n", "\r", "Marsh\n", "\r", "\n"}, {"Jo", "Marsh", ""},
       {Echo::kAsIs, Echo::kWipe, Echo::kAsIs, Echo::kWipe, Echo::kAsIs}},
      {"LF CR is two line ends", {"Jo\r", "\n"}, {"Jo", ""}, {Echo::kWipeToNewRow, Echo::kAsIs}},
      {"a line in pieces", {"Jo", "\x1b[", "Ahn\n"}, {"John"}, {Echo::kAsIs, Echo::kAsIs, Echo::kAsIs}},
  };
  for (const Case& c : cases) {
    LineReading reading;
    std::vector<std::string> answers(1);
    std::vector<Echo> echoes;
    for (std::string read : c.reads) {
      bool taken = false;
      echoes.push_back(reading.Take(reinterpret_cast<unsigned char*>(read.data()),
                                    static_cast<int>(read.size()), taken));
      for (int key = reading.Next(); key != kNoKeyYet; key = reading.Next()) {
        if (key == 13)
          answers.emplace_back();
        else
          answers.back() += static_cast<char>(key);
      }
    }
    answers.pop_back();
    EXPECT_EQ(answers, c.answers) << c.what;
    EXPECT_EQ(echoes, c.echoes) << c.what;
  }
}

// A pseudo-terminal whose far end the test plays: it reads what the program
// sends and types the answer once the question is there.
class LineTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    name_ = ::ptsname(master_);
    slave_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
  }
  void TearDown() override {
    ::close(slave_);
    ::close(master_);
  }

  // Reads what the terminal shows until it ends with the text (or a second
  // passes quietly).
  std::string ReadUntil(const std::string& end) {
    std::string got;
    for (;;) {
      if (got.size() >= end.size() && got.compare(got.size() - end.size(), end.size(), end) == 0)
        return got;
      struct pollfd ready = {master_, POLLIN, 0};
      if (::poll(&ready, 1, 1000) <= 0) return got;
      char buffer[4096];
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return got;
      got.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // Reads one answer on the console while the far end waits for the question
  // and types the answer; returns everything the terminal showed.
  std::string Ask(Console& console, String255& field, const std::string& question,
                  const std::string& typed) {
    std::string shown;
    std::thread far_end([&] {
      shown = ReadUntil(question);
      if (::write(master_, typed.data(), typed.size()) < 0) return;
      shown += ReadUntil("\r\n");
    });
    console.ConsoleReadLine(field);
    far_end.join();
    return shown;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string name_;
};

TEST_F(LineTerminalTest, QuestionsGoOutAsPlainLinesAndAnswersComeBackAsKeys) {
  // The terminal starts out raw, without echo; for the answer it edits lines
  // and echoes, and it is given back as it was.
  struct termios raw;
  ASSERT_EQ(::tcgetattr(slave_, &raw), 0);
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &raw), 0);
  LineTerminal terminal;
  ASSERT_EQ(terminal.Open(name_.c_str()), 0);
  testing::TestRun run;
  Console console(terminal, run);
  console.ClearScreen();
  console.SetTextColor(11);
  console.ConsoleWrite("   Title   ");
  console.ConsoleNewLine();
  console.ConsoleNewLine();
  console.SetTextColor(7);
  console.ConsoleWrite("Caf\x82 \xb0");
  console.ConsoleWrite(" name .. ");
  String255 field;
  const std::string shown = Ask(console, field, "name .. ", "Zo\xc3\xab\x7fl\r");
  EXPECT_EQ(shown, "   Title\r\n\r\nCaf\xc3\xa9 \xe2\x96\x91 name .. Zo\xc3\xab\b \bl\r\n")
      << "no escape sequence, code page 437 as UTF-8, the terminal's own echo";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(field.data()), field.length()), "Zol");

  // What is written after the last answer is never shown.
  console.ClearScreen();
  console.ConsoleWrite("a progress bar");
  console.ConsoleNewLine();
  struct pollfd ready = {master_, POLLIN, 0};
  EXPECT_EQ(::poll(&ready, 1, 50), 0);

  terminal.Restore();
  struct termios after;
  ASSERT_EQ(::tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, raw.c_lflag);
  EXPECT_EQ(after.c_iflag, raw.c_iflag);
  EXPECT_EQ(after.c_oflag, raw.c_oflag);
}

TEST_F(LineTerminalTest, TextThatScrolledOffTheScreenIsShownInFull) {
  LineTerminal terminal;
  ASSERT_EQ(terminal.Open(name_.c_str()), 0);
  testing::TestRun run;
  Console console(terminal, run);
  console.ClearScreen();
  std::string expected;
  for (int i = 1; i <= 30; ++i) {
    const std::string line = "line " + std::to_string(i);
    console.ConsoleWrite(line.c_str());
    console.ConsoleNewLine();
    expected += line + "\r\n";
  }
  console.ConsoleNewLine();
  console.ConsoleWrite("first? ");
  String255 field;
  EXPECT_EQ(Ask(console, field, "first? ", "a\r"), expected + "\r\nfirst? a\r\n");
  // A question on the last row after the answer, and a blank line that
  // scrolls on its own.
  console.ConsoleNewLine();
  console.ConsoleWrite("second? ");
  EXPECT_EQ(Ask(console, field, "second? ", "b\r"), "\r\nsecond? b\r\n");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(field.data()), field.length()), "b");
  terminal.Restore();
}

}  // namespace
}  // namespace zymro
