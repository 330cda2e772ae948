// Windows that shrink and grow: any sequence of sizes, at any moment (at a
// prompt, during a pass), ends with exactly the screen of a run that was
// never resized, drawn from the program's own model, and nothing is read or
// written outside the screen's cells (the sanitizer build reports that on
// standard error).
#include <gtest/gtest.h>

#include <unistd.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {

struct Snapshot {
  std::string text;
  std::vector<int> colours;  // foreground and blink of every cell but blanks
  int cursor_row = 0;
  int cursor_column = 0;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Shot(const PtySession& s) {
  Snapshot shot;
  shot.text = s.ScreenText();
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      // With the background never set, a blank shows nothing of its colour.
      ScreenCell cell = s.Cell(column, row);
      shot.colours.push_back(cell.glyph == U' ' ? 0 : cell.foreground * 2 + (cell.blink ? 1 : 0));
    }
  shot.cursor_row = s.cursor_row();
  shot.cursor_column = s.cursor_column();
  return shot;
}

// Sizes that have broken terminal layers: a single cell, the size the kernel
// reports as unknown, tiny, huge, a few rows, a few columns.
const std::pair<int, int> kEdgeSizes[] = {{1, 1},  {0, 0},  {5, 20},  {100, 300},
                                          {8, 80}, {12, 60}, {25, 1}, {1, 80}};

std::pair<int, int> RandomSize(std::mt19937& random) {
  if (random() % 2 == 0) return kEdgeSizes[random() % std::size(kEdgeSizes)];
  return {static_cast<int>(random() % 60), static_cast<int>(random() % 200)};
}

const char kMacro[] = "FORENAME SURN\r\nCITY STATE\r\n";
// The first answers, typed in pieces between the resizes.
const std::vector<std::string> kKeys = {"Jo", "\r", "Mar", "sh\r", "East", "brook\r", "V"};

TEST(Window, AnySequenceOfSizesAtAPromptEndsWithTheExactScreen) {
  Snapshot expected;
  {
    ScratchDir dir;
    dir.Write("ZYMRO.MAC", kMacro);
    PtySession s(dir.path(), {ProgramPath("macfix")});
    ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
    for (const std::string& keys : kKeys) s.Type(keys);
    ASSERT_TRUE(s.WaitForText("Enter State"));
    s.Settle(100);
    expected = Shot(s);
  }
  for (unsigned seed = 1; seed <= 8; ++seed) {
    std::mt19937 random(seed);
    ScratchDir dir;
    dir.Write("ZYMRO.MAC", kMacro);
    PtySession s(dir.path(), {ProgramPath("macfix")});
    ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
    std::string sizes;
    for (const std::string& keys : kKeys) {
      for (int n = static_cast<int>(random() % 4); n > 0; --n) {
        auto [rows, columns] = RandomSize(random);
        sizes += std::to_string(columns) + "x" + std::to_string(rows) + " ";
        s.Resize(rows, columns);
        if (random() % 2 == 0) s.Settle(static_cast<int>(random() % 20));
      }
      s.Type(keys);
      if (random() % 2 == 0) s.Settle(10);
    }
    s.Resize(25, 80);
    s.Settle(200);
    EXPECT_TRUE(Shot(s) == expected) << "seed " << seed << ", sizes " << sizes << "\n"
                                     << s.ScreenText();
    s.Type("\x03");
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.exit_code(), 255);
    EXPECT_EQ(s.Stderr(), "") << "seed " << seed;
    EXPECT_EQ(s.SttyG(), s.stty_before());
  }
}

// The note on standard error about a small window comes only when the
// window hid something the program drew: 80x24, the size most terminals
// start at, shows all of a run that draws nothing on row 25.
TEST(Window, TheSmallWindowNoteOnlyWhenSomethingDrawnWasHidden) {
  // A wrong phone number three times: the questions go down to row 25.
  const std::string asked_again =
      SampleAnswers().Set("Phone", {"123", "123", "123", SampleAnswerOf("Phone").typed}).Typed();
  const struct {
    const char* name;
    const char* program;
    int rows;
    int columns;
    std::string keys;
    const char* note;
  } cases[] = {
      {"fonfix 80x24", "fonfix", 24, 80, "", ""},
      {"macfix 80x24", "macfix", 24, 80, kTypedAnswers, ""},
      {"macfix 80x24, questions down to row 25", "macfix", 24, 80,
       asked_again,
       "macfix: the window is 80x24; the screen needs 80x25\n"},
      {"fonfix 60x25, the bars cut", "fonfix", 25, 60, "",
       "fonfix: the window is 60x25; the screen needs 80x25\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    dir.Write("ZYMRO.MAC", "FORENAME\r\n");
    dir.Write("ZYMRO1.FON", "{Board 1}+++0000000000\r\n");
    dir.Write("ZYMRO.FON", "{Board 1}+++{1}==========\r\n");
    SessionOptions options;
    options.rows = c.rows;
    options.columns = c.columns;
    PtySession s(dir.path(), {ProgramPath(c.program)}, options);
    if (!c.keys.empty()) {
      ASSERT_TRUE(s.WaitForText("Enter Your First Name")) << c.name;
      s.Type(c.keys);
    }
    ASSERT_TRUE(s.WaitForExit()) << c.name;
    EXPECT_EQ(s.exit_code(), 0) << c.name;
    EXPECT_EQ(s.Stderr(), c.note) << c.name;
  }
}

std::string Macro(int lines) {
  std::string line = "a fairly ordinary macro line with FORENAME and CITY in it, padded out\r\n";
  std::string text;
  text.reserve(line.size() * static_cast<std::size_t>(lines));
  for (int i = 0; i < lines; ++i) text += line;
  return text;
}


TEST(Window, AnySequenceOfSizesDuringAPassEndsWithTheExactScreen) {
  Snapshot expected;
  {
    ScratchDir dir;
    dir.Write("ZYMRO.MAC", Macro(1000));
    PtySession s(dir.path(), {ProgramPath("macfix")});
    ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
    s.Type(kTypedAnswers);
    ASSERT_TRUE(s.WaitForExit());
    ASSERT_EQ(s.exit_code(), 0);
    expected = Shot(s);
  }
  static const std::string large = Macro(800000);
  for (unsigned seed = 1; seed <= 3; ++seed) {
    std::mt19937 random(seed);
    // A loaded machine may finish the pass before the last resize: then the
    // round is run again.
    for (int attempt = 1;; ++attempt) {
      ScratchDir dir;
      dir.Write("ZYMRO.MAC", large);
      PtySession s(dir.path(), {ProgramPath("macfix")});
      ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
      s.Type(kTypedAnswers);
      ASSERT_TRUE(s.WaitForText("Processing ZYMRO.MAC", 10000));
      s.Settle(0);
      // The counting pass draws nothing; the sizes that count are those the
      // rewriting pass draws its bar at. Wait for the bar, then resize and
      // each time wait for the frame drawn at that size.
      ASSERT_TRUE(s.WaitUntil([&] { return s.ScreenText().find("\u2593") != std::string::npos; },
                              30000));
      std::string sizes;
      for (int n = 0; n < 6 && !s.exited(); ++n) {
        auto [rows, columns] = RandomSize(random);
        sizes += std::to_string(columns) + "x" + std::to_string(rows) + " ";
        const long before = s.bytes_received();
        s.Resize(rows, columns);
        s.WaitUntil([&] { return s.bytes_received() > before; }, 50);
      }
      s.Resize(25, 80);
      if (s.exited()) {
        ASSERT_LT(attempt, 3) << "the pass always ended before the last resize";
        continue;
      }
      ASSERT_TRUE(s.WaitForExit(60000));
      EXPECT_EQ(s.exit_code(), 0);
      EXPECT_TRUE(Shot(s) == expected) << "seed " << seed << ", sizes " << sizes << "\n"
                                       << s.ScreenText();
      EXPECT_EQ(s.Stderr(), "") << "seed " << seed;
      EXPECT_EQ(s.SttyG(), s.stty_before());
      break;
    }
  }
}

}  // namespace
}  // namespace zymro::testing
