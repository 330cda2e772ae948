/*
 * Runs the whole program on real files in a scratch folder and checks what it leaves: table and
 * index, output file, screen, exit code and messages. FonfixTest writes the two inputs and
 * supplies the console and the state, which tests with several cases replace for each one. Some
 * tests put their own functions in place of the program's file calls, to look at the screen during
 * a read or to change ZYMRO1.FON when it is opened the second time. Those functions share
 * g_distributed_opens, which has to be zero before the run, and the normal calls are put back
 * afterwards.
 */
#include <fcntl.h>

#include <algorithm>
#include <cstring>

#include "fonfix/merge.h"
#include "fonfix/test_fixture.h"

namespace zymro::fonfix {
namespace {

// ---- Loading ----------------------------------------------------------------

struct LoadCase {
  const char* label;
  std::string file;
  std::vector<std::string> table;
  std::vector<IndexEntry> index;
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.label; }

class LoadTest : public FonfixTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTest, StoresEveryLineAndIndexesEveryEntry) {
  const LoadCase& c = GetParam();
  // An empty user's directory leaves the table as loaded.
  ASSERT_EQ(RunProgram(c.file, ""), 0);
  EXPECT_EQ(Table(), c.table);
  EXPECT_EQ(Index(), c.index);
  EXPECT_EQ(Read("ZYMRO1.FON"), c.file);
}

// The braces and name take 11 characters and the filler 89, so anything added to this lies past
// the cut.
const std::string kHundred = "{Long Line}" + std::string(89, 'x');  // 100 characters

// The index pairs each name with its line number from 1, counted over all lines, so Harbor View in
// the fifth line has 5 although it is the second entry. A brace pair out of order or without its
// close still makes an entry, with an empty name. A carriage return ends a line with or without a
// line feed after it, while a line feed alone stays inside the line. Ctrl-Z ends the data, yet the
// text before it on the same line is kept: half is stored and {B} is not indexed.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadTest,
    ::testing::Values(
        LoadCase{"Empty", "", {}, {}},
        LoadCase{"EntriesAmongOtherLines",
                 Dos({"Spring directory", "", "{Gull Point}+++0000000000 2400", "-- remarks --",
                      "{Harbor View}+++0000000000"}),
                 {"Spring directory", "", "{Gull Point}+++0000000000 2400", "-- remarks --",
                  "{Harbor View}+++0000000000"},
                 {{"Gull Point", 3}, {"Harbor View", 5}}},
        LoadCase{"NamesCutTo15SpacesKeptFirstPairCounts",
                 Dos({"{Lighthouse Keepers Lodge}+++0", "{ Reef }+++0", "{Mill}+++{x}y{z}"}),
                 {"{Lighthouse Keepers Lodge}+++0", "{ Reef }+++0", "{Mill}+++{x}y{z}"},
                 {{"Lighthouse Keep", 1}, {" Reef ", 2}, {"Mill", 3}}},
        LoadCase{"EmptyNames",
                 Dos({"{}+++0000000000", "{no close", "closed} before {open"}),
                 {"{}+++0000000000", "{no close", "closed} before {open"},
                 {{"", 1}, {"", 2}, {"", 3}}},
        LoadCase{"LinesOver100CharactersAreCut",
                 Dos({kHundred + "{late}tail", std::string(100, '-') + "{Unseen}"}),
                 {kHundred, std::string(100, '-')},
                 {{"Long Line", 1}}},
        LoadCase{"DosLineEnds",
                 "{A}1\r{B}2\r\nthree\nstill three\r\nlast",
                 {"{A}1", "{B}2", "three\nstill three", "last"},
                 {{"A", 1}, {"B", 2}}},
        LoadCase{"CtrlZEndsTheData", "{A}1\r\nhalf\x1A{B}never\r\n", {"{A}1", "half"}, {{"A", 1}}}),
    [](const auto& test) { return std::string(test.param.label); });

// ---- The whole run ----------------------------------------------------------

// Entries matched by containment, one field too wide for its slot's tail and
// one that matches nothing, through the files as the program reads and
// writes them.
TEST_F(FonfixTest, SampleDirectoriesComeOutByteForByte) {
  const std::vector<std::string> distributed = {
      "{Gull Point}+++0123456789/rest",
      "{Harbor View}+++0123456789/rest",
      "{North Harbor}+++0123456789/rest",
  };
  // The entries act in turn on the table: {abc} is padded with five spaces to the ten digits it
  // replaces, {abcdefgh} fills them exactly in both harbor lines, and the entry for Point, with
  // four characters after its field, leaves Gull Point as {abc} made it.
  const std::vector<std::string> user = {
      "Private numbers",
      "{Gull Point}+++{abc}==========",
      "{Harbor}+++{abcdefgh}==========",
      "{Point}+++{zz}====",
      "{Old Mill}+++{qq}==========",
  };
  const std::string frame = " \xDA" + std::string(10, '\xC4') + "\xB4" +
                            " NUMBERS FROM ORGINAL ZYMRO.FON NOT IN UPDATED FILE " + "\xC3" +
                            std::string(10, '\xC4') + "\xBF";
  ASSERT_EQ(RunProgram(Dos(distributed), Dos(user)), 0);
  EXPECT_EQ(Read("ZYMROUP.FON"), Dos({
                                     "{Gull Point}+++{abc}     /rest",
                                     "{Harbor View}+++{abcdefgh}/rest",
                                     "{North Harbor}+++{abcdefgh}/rest",
                                     std::string(65, ' '),
                                     frame,
                                     std::string(66, ' '),
                                     "{Old Mill}+++{qq}==========",
                                 }));
  EXPECT_EQ(Read("ZYMRO1.FON"), Dos(distributed));
  EXPECT_EQ(Read("ZYMRO.FON"), Dos(user));
  EXPECT_TRUE(state->Table.HeaderWritten);
}

// ---- Writing ----------------------------------------------------------------

TEST_F(FonfixTest, WritesEveryTableLineWithCrLf) {
  // Covers an empty line, a line whose last four characters lie past the cut, and a last line
  // without a line end, which gets one in the output.
  const std::string distributed =
      "Heading\r\n\r\n{A}+++0000000000\r\n" + kHundred + "more\r\n{B}last";
  ASSERT_EQ(RunProgram(distributed, ""), 0);
  EXPECT_EQ(Read("ZYMROUP.FON"), "Heading\r\n\r\n{A}+++0000000000\r\n" + kHundred + "\r\n{B}last\r\n");
  EXPECT_EQ(Read("ZYMRO1.FON"), distributed);
}

TEST_F(FonfixTest, EmptyInputsGiveAnEmptyOutput) {
  ASSERT_EQ(RunProgram("", ""), 0);
  // Read gives an empty string for a file that does not exist too, so the check for existence has
  // to stand beside it.
  EXPECT_TRUE(Exists("ZYMROUP.FON"));
  EXPECT_EQ(Read("ZYMROUP.FON"), "");
  EXPECT_EQ(state->Table.TotalLines, 0);
  EXPECT_EQ(state->Table.NameCount, 0);
}

// ---- Screens ----------------------------------------------------------------

TEST_F(FonfixTest, TitleScreenRowsAndColours) {
  ASSERT_EQ(RunProgram(Dos({"{A}+++0000000000"}), ""), 0);
  // Cuts the blanks at the end of a row. In a row of nothing but blanks the search returns npos,
  // and npos + 1 wraps to 0, which gives the empty string.
  auto row = [&](int r) {
    std::string text = RowText(r);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  };
  EXPECT_EQ(row(1), std::string(22, ' ') + "Zymro Phone Update Program v1.00");
  EXPECT_EQ(row(2).substr(0, 26), std::string(25, ' ') + "T");
  EXPECT_EQ(row(2).substr(row(2).size() - 2), "'s");
  EXPECT_EQ(row(3), std::string(33, ' ') + "ZYMRO1.FON");
  EXPECT_EQ(row(4), "");
  EXPECT_EQ(row(8), "");
  EXPECT_EQ(row(12), "");
  EXPECT_EQ(row(13), std::string(20, ' ') + "Processing ZYMRO1.FON phone numbers");
  for (int r : {5, 6, 7, 9, 10, 11}) EXPECT_NE(row(r), "") << r;
  for (int r : {1, 2, 3}) EXPECT_EQ(ColourAt(30, r), 11) << r;
  for (int r : {5, 6, 7}) EXPECT_EQ(ColourAt(30, r), 15) << r;
  for (int r : {9, 10, 11}) EXPECT_EQ(ColourAt(36, r), 14) << r;
  EXPECT_EQ(ColourAt(30, 13), 15);
  // The cleared screen is light grey; the headings of the later passes.
  EXPECT_EQ(ColourAt(80, 4), 7);
  EXPECT_EQ(row(16), std::string(20, ' ') + "Processing ZYMRO.FON phone numbers");
  EXPECT_EQ(RowText(19).substr(0, 54), std::string(24, ' ') + "Writing ZYMROUP.FON to disk   ");
  EXPECT_EQ(ColourAt(25, 16), 15);
  EXPECT_EQ(ColourAt(25, 19), 15);
  // The labels of the three bars.
  EXPECT_EQ(RowText(14).substr(0, 15), "             0 ");
  // String offset 60 is column 61, the first after the bar's 45 cells in columns 16 to 60. The
  // middle bar is labelled the other way round, with 100% at its left end.
  EXPECT_EQ(RowText(14).substr(60, 6), " 100 %");
  EXPECT_EQ(RowText(17).substr(0, 15), "          100% ");
  EXPECT_EQ(RowText(17).substr(60, 4), " 0 %");
  EXPECT_EQ(RowText(20).substr(0, 15), "             0 ");
  EXPECT_EQ(RowText(20).substr(60, 6), " 100 %");
  // Ends in the start-up colour with the cursor after the last lead cell.
  EXPECT_EQ(console.current_colour(), console.startup_colour());
  EXPECT_EQ(console.screen().row, 20);
  EXPECT_EQ(console.screen().column, 18);
}

// What the screen showed at each read of ZYMRO1.FON.
struct ReadSeen {
  int opening;  // 1 for the counting pass, 2 for the loading pass
  bool notice;
  bool blinking;
  int cells;  // loading bar cells drawn
};
// Globals, because the replaced file calls are plain functions that carry no pointer to the test.
const Console* g_console = nullptr;
int g_distributed_fd = -1;
int g_distributed_opens = 0;
std::vector<ReadSeen>* g_reads = nullptr;
// g_console and g_reads point into the test that set them, so they are cleared rather than left
// pointing at objects that end with it.
const testing::ResetBeforeEachTest kResetWatch([] {
  g_console = nullptr;
  g_distributed_fd = -1;
  g_distributed_opens = 0;
  g_reads = nullptr;
});

// Opens the file as usual and notes the descriptor, which WatchRead compares with its own, and the
// count of openings, which tells the counting pass from the loading pass.
int WatchOpen(const char* path, int flags, mode_t mode) {
  int fd = ::open(path, flags, mode);
  if (std::strcmp(path, "ZYMRO1.FON") == 0) {
    g_distributed_fd = fd;
    ++g_distributed_opens;
  }
  return fd;
}

// Records the screen before the real read runs, so each record shows what the user sees while that
// read is under way.
ssize_t WatchRead(int fd, void* buffer, size_t count) {
  if (fd == g_distributed_fd) {
    const Screen& screen = g_console->screen();
    std::string notice;
    for (int column = 32; column <= 44; ++column) notice += static_cast<char>(screen.at(column, 22).byte);
    int cells = 0;
    // The low four bits are the foreground colour, so a cell counts as drawn by its colour 9,
    // whatever its byte.
    for (int column = 16; column <= 60; ++column) cells += (screen.at(column, 14).colour & 15) == 9;
    g_reads->push_back({g_distributed_opens, notice == "READING FILES",
                        screen.at(32, 22).colour == (kBlink | 12), cells});
  }
  return ::read(fd, buffer, count);
}

TEST_F(FonfixTest, ReadingNoticeBlinksExactlyWhileCounting) {
  std::vector<ReadSeen> reads;
  g_console = &console;
  g_reads = &reads;
  g_distributed_opens = 0;
  const FileCalls watch = {WatchOpen, WatchRead, ::write, ::close};
  SetFileCalls(&watch);
  std::string distributed;
  // Nine lines of 35 bytes and eleven of 36 make 711, so a pass that reads 256 bytes at a time
  // needs three reads for the data.
  for (int i = 1; i <= 20; ++i)
    distributed += "{Board " + std::to_string(i) + "}+++0000000000 some board\r\n";
  ASSERT_GT(distributed.size(), 256u);  // several blocks in each pass
  ASSERT_EQ(RunProgram(distributed, ""), 0);
  SetFileCalls(nullptr);

  int counting = 0, loading = 0;
  for (const ReadSeen& seen : reads) {
    if (seen.opening == 1) {
      ++counting;
      EXPECT_TRUE(seen.notice);
      EXPECT_TRUE(seen.blinking);
    } else {
      // The bar is known to be empty only at the first read of the loading pass; later reads may
      // find cells drawn.
      if (loading == 0) {
        EXPECT_EQ(seen.cells, 0);
      }
      ++loading;
      EXPECT_FALSE(seen.notice);
    }
  }
  EXPECT_GE(counting, 3);
  EXPECT_GE(loading, 3);
  EXPECT_EQ(RowText(22), std::string(80, ' '));
  EXPECT_EQ(ColourAt(32, 22), 9);  // erased in the cell colour
}

// ---- Capacities -------------------------------------------------------------

std::string Entries(int count, const char* prefix = "Board ") {
  std::string text;
  // Numbers run from 1 without padding, so Board 7 is also contained in Board 70 and Board 700: an
  // entry for it reaches all of them and is not appended.
  for (int i = 1; i <= count; ++i) text += "{" + std::string(prefix) + std::to_string(i) + "}+++0000000000\r\n";
  return text;
}

TEST_F(FonfixTest, DirectoriesThatFillTheTableExactlyAreMerged) {
  struct Case {
    int lines;
    std::string user;
    int total;
  } cases[] = {
      {kTableLines, "{Board 7}+++{5550107}==========\r\n", kTableLines},
      // The appended entry and its header take the last lines.
      {kTableLines - kHeaderLines - 1, "{Elsewhere}+++{5550199}==========\r\n", kTableLines},
  };
  for (const Case& c : cases) {
    state = std::make_unique<FonfixState>();
    const std::string distributed = Entries(c.lines);
    ASSERT_EQ(RunProgram(distributed, c.user), 0) << c.lines;
    EXPECT_EQ(state->Table.TotalLines, c.total);
    // Appended entries are not indexed: in the second case the table ends full while the index
    // holds four fewer names.
    EXPECT_EQ(state->Table.NameCount, c.lines);
    std::string out = Read("ZYMROUP.FON");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), c.total);
  }
}

const std::string kTooLong = "fonfix: ZYMRO1.FON: more than " + std::to_string(kTableLines) + " lines\n";
const std::string kAppendixTooLong = "fonfix: ZYMROUP.FON: more than " + std::to_string(kTableLines) +
                                     " lines with the unmatched entries of ZYMRO.FON\n";

TEST_F(FonfixTest, DirectoriesPastTheTableEndWithError201AndWriteNothing) {
  struct Case {
    const char* label;
    std::string distributed;
    std::string user;
    const char* report;
    std::string reason;
  } cases[] = {
      {"a line past the table", Entries(kTableLines) + "one more\r\n", "",
       "Runtime error 201 at 1C3E:0158.\r\n", kTooLong},
      {"an entry past the table", Entries(kTableLines + 1), "", "Runtime error 201 at 1C3E:0158.\r\n",
       kTooLong},
      // The header fills the table, and the unmatched entry finds no room.
      {"appendix past the table", Entries(kTableLines - kHeaderLines),
       "{Board 1}+++{1}==========\r\n{Elsewhere}+++{5550199}==========\r\n",
       "Runtime error 201 at 1C3E:0245.\r\n", kAppendixTooLong},
      {"many unmatched", Entries(10), Entries(kTableLines, "Gone "), "Runtime error 201 at 1C3E:0245.\r\n",
       kAppendixTooLong},
  };
  SetProgramName("fonfix");
  for (const Case& c : cases) {
    state = std::make_unique<FonfixState>();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunProgram(c.distributed, c.user), 201) << c.label;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.report) << c.label;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.reason) << c.label;
    EXPECT_TRUE(Exists("ZYMROUP.FON")) << c.label;
    // The output is created but stays empty: no part of an overfull table is written.
    EXPECT_EQ(Read("ZYMROUP.FON"), "") << c.label;
    EXPECT_EQ(Read("ZYMRO1.FON"), c.distributed) << c.label;
    EXPECT_EQ(Read("ZYMRO.FON"), c.user) << c.label;
    EXPECT_LE(state->Table.TotalLines, kTableLines) << c.label;
  }
}

// A file that grows between its counting and its loading pass still cannot
// overflow the table: counted two lines short of it, loaded past it.
constexpr int kCountedLines = kTableLines - 2;
// The loading pass meets kTableLines + 3 lines, so two of the added ones still fit and the third
// does not.
constexpr int kGrownBy = 5;
static_assert(kCountedLines + kGrownBy > kTableLines, "the file must grow past the table");
// Adds the lines just before the program's second opening, so the counting pass has measured the
// shorter file. The increment sits behind the name check, so openings of other files do not count.
int GrowOnReopen(const char* path, int flags, mode_t mode) {
  if (std::strcmp(path, "ZYMRO1.FON") == 0 && ++g_distributed_opens == 2) {
    int fd = ::open(path, O_WRONLY | O_APPEND);
    const std::string more = Entries(kGrownBy, "Late ");
    EXPECT_EQ(::write(fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
    ::close(fd);
  }
  return ::open(path, flags, mode);
}

TEST_F(FonfixTest, FileGrownPastTheTableWhileCountedEndsWithError201) {
  // The counter is shared with other tests; starting above zero, it would not reach 2 at the
  // second opening and the file would not grow in time.
  g_distributed_opens = 0;
  const FileCalls grow = {GrowOnReopen, ::read, ::write, ::close};
  SetFileCalls(&grow);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunProgram(Entries(kCountedLines), ""), 201);
  // The address differs from the one reported for a directory already too long when counted, which
  // tells the two checks apart.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Runtime error 201 at 1C3E:01E4.\r\n");
  ::testing::internal::GetCapturedStderr();
  SetFileCalls(nullptr);
  EXPECT_EQ(Read("ZYMROUP.FON"), "");
}

// ZYMRO1.FON changed in place between its counting and its loading pass:
// the output is made of the lines read, with no blank line for a line gone
// and none read left out, and after the run standard error says so.
std::string g_changed_to;
int ChangeOnReopen(const char* path, int flags, mode_t mode) {
  if (std::strcmp(path, "ZYMRO1.FON") == 0 && ++g_distributed_opens == 2) {
    int fd = ::open(path, O_WRONLY | O_TRUNC);
    EXPECT_EQ(::write(fd, g_changed_to.data(), g_changed_to.size()),
              static_cast<ssize_t>(g_changed_to.size()));
    ::close(fd);
  }
  return ::open(path, flags, mode);
}

TEST_F(FonfixTest, ADirectoryChangedBetweenItsPassesGivesWhatWasRead) {
  const char kChanged[] =
      "fonfix: ZYMRO1.FON: changed during the run; the output was made from what was read\n";
  struct Case {
    const char* label;
    std::string counted, loaded;
    bool warned;
  } cases[] = {
      {"shrunk", Entries(5), Entries(2), true},
      {"emptied", Entries(3), "", true},
      {"grown", Entries(2), Entries(4), true},
      // A change that keeps the count is not seen.
      {"as many other lines", Entries(3), Entries(3, "Other "), false},
  };
  SetProgramName("fonfix");
  const FileCalls change = {ChangeOnReopen, ::read, ::write, ::close};
  for (const Case& c : cases) {
    state = std::make_unique<FonfixState>();
    g_distributed_opens = 0;
    g_changed_to = c.loaded;
    SetFileCalls(&change);
    ClearWarnings();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunProgram(c.counted, ""), 0) << c.label;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.warned ? kChanged : "") << c.label;
    SetFileCalls(nullptr);
    // The lines of Entries are short and end in CR LF, so the output matches the loaded text byte
    // for byte; in the grown case that is four lines though two were counted.
    EXPECT_EQ(Read("ZYMROUP.FON"), c.loaded) << c.label;
  }
  ClearWarnings();
}

}  // namespace
}  // namespace zymro::fonfix
