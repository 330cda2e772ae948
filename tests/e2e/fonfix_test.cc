// FONFIX end to end in a real pseudo-terminal: the merged directory byte for
// byte, the screen with its three bars, the missing inputs, a full disk and
// a directory too large for the table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {

// Runs fonfix on small phone directories and compares its exit code, its two output streams, the
// merged file and the final screen with exact expected values. Dos builds inputs and expected
// files alike, ending each line with CR LF, the last one included. FonfixRun writes the inputs
// into a scratch folder, starts the program there and waits for it; its users assert finished
// before they read any result. The screen tests feed it directories of a given length from Boards
// and compare the bars cell by cell through ExpectBar. The failure tests also require that the
// inputs are left as they were.
std::string Dos(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A row of blanks alone gives an empty string: find_last_not_of then returns npos, and npos + 1
// wraps to 0.
std::string Trimmed(const std::string& row) { return row.substr(0, row.find_last_not_of(' ') + 1); }

std::string SampleFile(const std::string& name) {
  // The three parent_path calls take off the file name, then e2e, then tests, which leaves the
  // source root above examples.
  const auto path =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples" / name;
  std::ifstream in(path, std::ios::binary);
  // ASSERT_TRUE cannot be used in a function that returns a value, so a file that does not open
  // fails the test here but still yields an empty string.
  EXPECT_TRUE(in.good()) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The frame characters are single bytes, not UTF-8, so the line is 77 bytes long: 13 before the
// text, 52 of text and 12 after it.
const std::string kFrame = " \xDA" + std::string(10, '\xC4') + "\xB4" +
                           " NUMBERS FROM ORGINAL ZYMRO.FON NOT IN UPDATED FILE " + "\xC3" +
                           std::string(10, '\xC4') + "\xBF";
// Three lines of 65, 77 and 66 bytes, each with CR LF: 214 bytes. It is built from kFrame, so it
// has to stay below it.
const std::string kHeader = Dos({std::string(65, ' '), kFrame, std::string(66, ' ')});

// Runs fonfix to its end on the given inputs; a null input is not written.
struct FonfixRun {
  // Null and empty differ: null leaves the file out, "" creates an empty one. The string overload
  // below always writes both files.
  FonfixRun(const char* updated, const char* old) {
    if (updated != nullptr) dir.Write("ZYMRO1.FON", updated);
    if (old != nullptr) dir.Write("ZYMRO.FON", old);
    Start();
  }
  FonfixRun(const std::string& updated, const std::string& old) {
    dir.Write("ZYMRO1.FON", updated);
    dir.Write("ZYMRO.FON", old);
    Start();
  }
  // Called last in both constructors, because the inputs must be on disk before the program looks
  // for them. The pointer lets the session be made this late instead of with the other members.
  void Start() {
    session = std::make_unique<PtySession>(dir.path(), std::vector<std::string>{ProgramPath("fonfix")});
    finished = session->WaitForExit();
  }
  // Declared before session, so it is destroyed after it: the folder outlives the session that
  // runs in it.
  ScratchDir dir;
  std::unique_ptr<PtySession> session;
  bool finished = false;
};

TEST(Fonfix, WritesTheMergedDirectoryByteForByte) {
  // The updated side covers a heading, an empty line, two names that contain "Harbor", and an
  // entry that stops after one plus sign, with no digits to replace.
  const std::string updated = Dos({"Directory of spring", "{Gull Point}+++0123456789/rest",
                                   "{Harbor View}+++0123456789/rest", "",
                                   "{North Harbor}+++0123456789/rest", "{Reef}+"});
  // The tail {abc}========== gives the field {abc}, padded with five blanks to the width of the
  // ten digits, so /rest keeps its column. {Point} is contained in "Gull Point", but its tail
  // {zz}==== has only 8 characters, so it is neither carried nor appended. The heading is dropped
  // as well.
  const std::string old = Dos({"Private numbers", "{Gull Point}+++{abc}==========",
                               "{Harbor}+++{abcdefgh}==========", "{Point}+++{zz}====",
                               "{Old Mill}+++{qq}==========", "{Reef}+++{5550123456}==========",
                               "{}+++{1234}==========", "{Old Mill}+++{qq}=========="});
  FonfixRun run(updated, old);
  ASSERT_TRUE(run.finished);
  PtySession& s = *run.session;
  EXPECT_EQ(s.exit_code(), 0);
  EXPECT_EQ(s.Stdout(), "");
  EXPECT_EQ(s.Stderr(), "");
  EXPECT_TRUE(s.SettingsRestored());
  // Unmatched entries follow the header in their old order, duplicates included: {Old Mill} comes
  // out twice. The empty name {} counts as unmatched, although an empty string is contained in
  // every name.
  EXPECT_EQ(run.dir.Read("ZYMROUP.FON"),
            Dos({"Directory of spring", "{Gull Point}+++{abc}     /rest", "{Harbor View}+++{abcdefgh}/rest",
                 "", "{North Harbor}+++{abcdefgh}/rest", "{Reef}+{5550123456}"}) +
                kHeader +
                Dos({"{Old Mill}+++{qq}==========", "{}+++{1234}==========", "{Old Mill}+++{qq}=========="}));
  EXPECT_EQ(run.dir.Read("ZYMRO1.FON"), updated);
  EXPECT_EQ(run.dir.Read("ZYMRO.FON"), old);
}

TEST(Fonfix, SampleDirectoriesShowCarriedFieldsADroppedEntryAndTheAppendix) {
  const std::string updated = SampleFile("ZYMRO1.FON");
  const std::string old = SampleFile("ZYMRO.FON");
  // Guards the sample itself: the check further down that this entry keeps its ten zeros means
  // something only if it had them to begin with.
  ASSERT_NE(updated.find("{Quarry Hill}+++0000000000"), std::string::npos);
  FonfixRun run(updated, old);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.session->exit_code(), 0);
  const std::string merged = run.dir.Read("ZYMROUP.FON");
  // Carried into the entry of the same name and into both that contain "Harbor".
  EXPECT_NE(merged.find("\r\n{Lakeside Lounge}+++{5550142}  2400"), std::string::npos) << merged;
  // The leading CR LF ties the match to the start of a line.
  EXPECT_NE(merged.find("\r\n{Harbor View BBS}+++{5550187}  9600"), std::string::npos) << merged;
  EXPECT_NE(merged.find("\r\n{North Harbor}+++{5550187}  2400"), std::string::npos) << merged;
  // Too short a tail: nothing carried, nothing appended.
  EXPECT_NE(merged.find("\r\n{Quarry Hill}+++0000000000 1200"), std::string::npos) << merged;
  // The closing brace right after 5550 keeps this from matching longer fields such as {5550142}.
  EXPECT_EQ(merged.find("{5550}"), std::string::npos) << merged;
  // The unmatched entry under the header, after the last distributed line.
  EXPECT_EQ(merged.substr(merged.size() - kHeader.size() - 45),
            kHeader + "{Pine Ridge Exchange}+++{5550163}==========\r\n");
  EXPECT_EQ(merged.find("My boards"), std::string::npos);
}

// ---- The screen -------------------------------------------------------------

struct BarCase {
  int lines;
  int loading_cells;  // left to right from column 16
  int merge_cells;    // right to left from column 60
  int writing_cells;  // left to right from column 16
  // One past the last cell drawn: 11 cells from column 16 end at 26, so 27. With no cell drawn it
  // stays behind " 100 %", which fills columns 61 to 66, so 67.
  int cursor_column;  // on row 20 at the end
};

class FonfixScreen : public ::testing::TestWithParam<BarCase> {};

// n distributed entries and n user entries that all match.
std::string Boards(int count, bool with_fields) {
  // A count of 0 gives an empty file. With fields, entry 2 reads {Board 2}+++{2}==========;
  // without them, ten zeros follow the plus signs.
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += "{Board " + std::to_string(i) + "}+++" + (with_fields ? "{" + std::to_string(i) + "}==========" : "0000000000") +
            "\r\n";
  return text;
}

void ExpectBar(const PtySession& s, int row, int cells, bool right_to_left, int cell_colour,
               int background_colour) {
  for (int k = 1; k <= 45; ++k) {
    // k counts in the direction the bar fills: 1 to 45 is column 16 to 60 from the left, or 60
    // down to 16 from the right.
    const int column = right_to_left ? 61 - k : 15 + k;
    const ScreenCell cell = s.Cell(column, row);
    // Filled and unfilled cells show the same glyph, so only the colour tells how far the bar got.
    EXPECT_EQ(cell.glyph, U'\u2593') << "row " << row << " column " << column;
    EXPECT_EQ(cell.foreground, k <= cells ? cell_colour : background_colour)
        << "row " << row << " column " << column;
    EXPECT_FALSE(cell.blink) << "row " << row << " column " << column;
  }
}

TEST_P(FonfixScreen, FinalScreenShowsAllThreeBars) {
  const BarCase c = GetParam();
  FonfixRun run(Boards(c.lines, false), Boards(c.lines, true));
  ASSERT_TRUE(run.finished);
  PtySession& s = *run.session;
  EXPECT_EQ(s.exit_code(), 0);
  EXPECT_EQ(s.Stdout(), "");
  EXPECT_EQ(s.Stderr(), "");
  EXPECT_TRUE(s.SettingsRestored());

  EXPECT_EQ(Trimmed(s.Row(1)), std::string(22, ' ') + "Zymro Phone Update Program v1.00");
  EXPECT_EQ(s.Cell(23, 1).foreground, 11);
  EXPECT_EQ(Trimmed(s.Row(3)), std::string(33, ' ') + "ZYMRO1.FON");
  EXPECT_EQ(Trimmed(s.Row(13)), std::string(20, ' ') + "Processing ZYMRO1.FON phone numbers");
  EXPECT_EQ(Trimmed(s.Row(16)), std::string(20, ' ') + "Processing ZYMRO.FON phone numbers");
  EXPECT_EQ(Trimmed(s.Row(19)), std::string(24, ' ') + "Writing ZYMROUP.FON to disk");
  for (int row : {13, 16, 19}) EXPECT_EQ(s.Cell(25, row).foreground, 15) << row;

  // The left label ends in column 14 and a blank in column 15 parts it from the bar. The merge bar
  // has its labels swapped, 100% on the left, since it fills from the right.
  EXPECT_EQ(s.Row(14).substr(0, 15), "             0 ");
  EXPECT_EQ(s.Row(17).substr(0, 15), "          100% ");
  EXPECT_EQ(s.Row(20).substr(0, 15), "             0 ");
  EXPECT_EQ(Trimmed(s.Row(14)).substr(Trimmed(s.Row(14)).size() - 6), " 100 %");
  EXPECT_EQ(Trimmed(s.Row(17)).substr(Trimmed(s.Row(17)).size() - 4), " 0 %");
  EXPECT_EQ(Trimmed(s.Row(20)).substr(Trimmed(s.Row(20)).size() - 6), " 100 %");
  for (int row : {14, 17, 20}) {
    EXPECT_EQ(s.Cell(14, row).foreground, 15) << row;
    EXPECT_EQ(s.Cell(62, row).foreground, 15) << row;
  }
  ExpectBar(s, 14, c.loading_cells, false, 9, 14);
  ExpectBar(s, 17, c.merge_cells, true, 13, 11);
  ExpectBar(s, 20, c.writing_cells, false, 10, 7);

  // The notice is gone, and nothing else stands below the writing bar.
  for (int row = 21; row <= 25; ++row) EXPECT_EQ(Trimmed(s.Row(row)), "") << row;
  EXPECT_EQ(s.frame_cursor_row(), 20);
  EXPECT_EQ(s.frame_cursor_column(), c.cursor_column);
  // With both directories empty the output is empty too: the header is not written when there is
  // nothing to put under it.
  EXPECT_EQ(run.dir.Read("ZYMROUP.FON").size() > 0, c.lines > 0);
}

INSTANTIATE_TEST_SUITE_P(LineCounts, FonfixScreen,
                         ::testing::Values(BarCase{0, 1, 0, 0, 67}, BarCase{10, 11, 10, 11, 27},
                                           BarCase{45, 45, 44, 45, 61}),
                         [](const auto& info) { return std::to_string(info.param.lines) + "Lines"; });

// ---- Failures ---------------------------------------------------------------

// "Runtime error NNN at SSSS:OOOO." CR LF, with the given number.
bool IsReportLine(const std::string& out, const std::string& number) {
  // 14 characters of text, 3 of number and 4 of " at " make 21; the location takes 9 more and the
  // ending 3, so 33. The length is checked first, which keeps the fixed indexes below in range.
  if (out.size() != 33 || out.substr(0, 21) != "Runtime error " + number + " at ") return false;
  if (out[25] != ':' || out.substr(30) != ".\r\n") return false;
  for (int i : {21, 22, 23, 24, 26, 27, 28, 29})
    if (!std::isdigit(static_cast<unsigned char>(out[i])) && (out[i] < 'A' || out[i] > 'F')) return false;
  return true;
}

TEST(Fonfix, EachMissingInputIsReportedAndNothingIsCreated) {
  struct Case {
    const char* updated;
    const char* old;
    const char* reason;
  } cases[] = {
      {nullptr, "{A}+++{1}==========\r\n", "fonfix: ZYMRO1.FON: No such file or directory\n"},
      {"{A}+++0000000000\r\n", nullptr, "fonfix: ZYMRO.FON: No such file or directory\n"},
      {nullptr, nullptr, "fonfix: ZYMRO1.FON: No such file or directory\n"},
  };
  std::vector<std::string> locations;
  for (const Case& c : cases) {
    FonfixRun run(c.updated, c.old);
    ASSERT_TRUE(run.finished) << c.reason;
    PtySession& s = *run.session;
    EXPECT_EQ(s.exit_code(), 2) << c.reason;
    const std::string out = s.Stdout();
    ASSERT_EQ(out.size(), 33u) << out;
    EXPECT_EQ(out.substr(0, 21), "Runtime error 002 at ") << c.reason;
    EXPECT_EQ(out.substr(30), ".\r\n") << c.reason;
    // The nine characters SSSS:OOOO, kept for comparison across the cases after the loop.
    locations.push_back(out.substr(21, 9));
    EXPECT_EQ(s.Stderr(), c.reason);
    EXPECT_FALSE(run.dir.Exists("ZYMROUP.FON")) << c.reason;
    // Nothing reached the terminal: a missing input ends the run before the screen is drawn.
    EXPECT_EQ(s.bytes_received(), 0) << s.ScreenText();
    EXPECT_TRUE(s.SettingsRestored()) << c.reason;
    if (c.updated != nullptr) {
      EXPECT_EQ(run.dir.Read("ZYMRO1.FON"), c.updated);
    }
    if (c.old != nullptr) {
      EXPECT_EQ(run.dir.Read("ZYMRO.FON"), c.old);
    }
  }
  EXPECT_NE(locations[0], locations[1]) << "each open has its own location";
  // With both inputs missing the report is that of the first case, so ZYMRO1.FON is opened before
  // ZYMRO.FON.
  EXPECT_EQ(locations[0], locations[2]);
}

TEST(Fonfix, FullDiskIsReportedWithError101) {
  ScratchDir dir;
  const std::string updated = Dos({"{Gull Point}+++0123456789/rest", "{Harbor View}+++0123456789/rest"});
  const std::string old = Dos({"{Gull}+++{abc}==========", "{Old Mill}+++{qq}=========="});
  dir.Write("ZYMRO1.FON", updated);
  dir.Write("ZYMRO.FON", old);
  ASSERT_EQ(::symlink("/dev/full", dir.File("ZYMROUP.FON").c_str()), 0);
  PtySession s(dir.path(), {ProgramPath("fonfix")});
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 101);
  EXPECT_TRUE(IsReportLine(s.Stdout(), "101")) << s.Stdout();
  EXPECT_EQ(s.Stderr(), "fonfix: ZYMROUP.FON: No space left on device\n");
  EXPECT_EQ(dir.Read("ZYMRO1.FON"), updated);
  EXPECT_EQ(dir.Read("ZYMRO.FON"), old);
  EXPECT_TRUE(s.SettingsRestored());
}

TEST(Fonfix, DirectoryTooLargeForTheTableEndsWithError201) {
  std::string updated;
  // 301 lines is one more than the table's 300, the smallest directory that overflows it.
  for (int i = 1; i <= 301; ++i) updated += "{Board " + std::to_string(i) + "}+++0000000000\r\n";
  const std::string old = "{Board 1}+++{5550101}==========\r\n";
  FonfixRun run(updated, old);
  ASSERT_TRUE(run.finished);
  PtySession& s = *run.session;
  EXPECT_EQ(s.exit_code(), 201);
  EXPECT_TRUE(IsReportLine(s.Stdout(), "201")) << s.Stdout();
  EXPECT_EQ(s.Stderr(), "fonfix: ZYMRO1.FON: more than 300 lines\n");
  // Unlike with a missing input, the output is there but empty: it was created before the overflow
  // was met, and no merged line had been written yet.
  EXPECT_TRUE(run.dir.Exists("ZYMROUP.FON"));
  EXPECT_EQ(run.dir.Read("ZYMROUP.FON"), "");
  EXPECT_EQ(run.dir.Read("ZYMRO1.FON"), updated);
  EXPECT_EQ(run.dir.Read("ZYMRO.FON"), old);
  EXPECT_TRUE(s.SettingsRestored());
}

}  // namespace
}  // namespace zymro::testing
