/*
 * Checks the merge of user entries into a directory held in memory. Each test loads distributed
 * lines into a fresh Directory with Loaded, feeds user lines through MergeLine, mostly by way of
 * MergeAll, and compares the outcomes, the table read back by TableOf, or both. The two helpers
 * pass their lines through DirectoryLine, so the cut to 100 characters comes before loading and
 * before merging. The table carries its state from one user line to the next, so the order of the
 * lines in a case is part of what it expects.
 */
#include "fonfix/merge.h"

#include <memory>

#include "fonfix/test_fixture.h"

namespace zymro::fonfix {
namespace {

// Takes the length from the string and not from a terminator, and views its characters as
// unsigned, so bytes above 127 reach the merge as the values 128 to 255.
Text Bytes(const std::string& s) {
  return Text(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
}

const std::string kBlank65(65, ' ');
// 77 bytes: a space, a corner, ten line bytes and a join make 13, the text takes 52, and a join,
// ten line bytes and a corner make the last 12. HeaderBytes checks the same layout by position, so
// the two must change together.
const std::string kFrame = " \xDA" + std::string(10, '\xC4') + "\xB4" +
                           " NUMBERS FROM ORGINAL ZYMRO.FON NOT IN UPDATED FILE " + "\xC3" +
                           std::string(10, '\xC4') + "\xBF";
const std::string kBlank66(66, ' ');

// Takes the first list by value, so a shared constant such as kHarbors is extended in a copy and
// stays as it is for the other cases.
std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The header and the appended lines after it.
std::vector<std::string> Appendix(const std::vector<std::string>& lines) {
  return Joined({kBlank65, kFrame, kBlank66}, lines);
}

// The distributed lines loaded into a directory, lines as read (cut to 100).
std::unique_ptr<Directory> Loaded(const std::vector<std::string>& distributed) {
  auto directory = std::make_unique<Directory>();
  ClearDirectory(*directory);
  for (std::size_t i = 0; i < distributed.size(); ++i)
    LoadLine(*directory, static_cast<int>(i) + 1, DirectoryLine(Bytes(distributed[i])));
  directory->TotalLines = static_cast<int>(distributed.size());
  return directory;
}

// Merges the user's lines, each as read (cut to 100), into the directory;
// the outcome of each.
std::vector<MergeOutcome> MergeAll(Directory& directory, const std::vector<std::string>& user) {
  std::vector<MergeOutcome> outcomes;
  for (const std::string& line : user)
    outcomes.push_back(MergeLine(DirectoryLine(Bytes(line)), directory));
  return outcomes;
}

// ---- Merging whole directories -----------------------------------------------

struct MergeCase {
  // Also the suffix of the test's name, so it must be unique in the list and hold nothing but
  // letters, digits and underscores.
  const char* label;
  std::vector<std::string> distributed;
  std::vector<std::string> user;
  std::vector<std::string> merged;  // the table after the merge
};

void PrintTo(const MergeCase& c, std::ostream* out) { *out << c.label; }

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, TableAfterTheMerge) {
  const MergeCase& c = GetParam();
  const auto directory = Loaded(c.distributed);
  for (MergeOutcome outcome : MergeAll(*directory, c.user))
    EXPECT_NE(outcome, MergeOutcome::kTableFull);
  EXPECT_EQ(TableOf(*directory), c.merged);
  // Carrying a field edits a line in place and leaves the count alone, so the table grows exactly
  // when an entry was appended, and the first append brings the header.
  EXPECT_EQ(directory->HeaderWritten, c.merged.size() > c.distributed.size());
}

const std::vector<std::string> kHarbors = {"{Harbor View}+++0000000000/r", "{North Harbor}+++0000000000/r"};
// The name with its braces takes 5 characters, the plus signs 3, the digits 10 and the tail 82. A
// field of 22 characters in place of the ten digits brings the line to 112, and the last 12 are
// cut, leaving 70 of the tail.
const std::string kFar = "{Far}+++0000000000" + std::string(82, 'r');  // 100 characters

// A carried field replaces the ten characters after the three plus signs, padded with spaces to
// ten: {abc} gets five, {abcdefgh} none. A wider one lengthens the line: {123456789} takes 11
// characters, so a later edit of ten leaves its closing brace behind. Nine equals signs after a
// user's field are one too few: the entry still counts as a match, so it changes nothing and is
// not appended either. Containment runs one way: Harbor is found in Harbor View, but Gull Point
// Inn is not found in Gull Point.
INSTANTIATE_TEST_SUITE_P(
    Entries, MergeTest,
    ::testing::Values(
        MergeCase{"ContainedNamesShortTailAndUnmatched",
                  {"{Gull Point}+++0123456789/rest", "{Harbor View}+++0123456789/rest",
                   "{North Harbor}+++0123456789/rest"},
                  {"Private numbers", "{Gull Point}+++{abc}==========",
                   "{Harbor}+++{abcdefgh}==========", "{Point}+++{zz}====",
                   "{Old Mill}+++{qq}=========="},
                  Joined({"{Gull Point}+++{abc}     /rest", "{Harbor View}+++{abcdefgh}/rest",
                          "{North Harbor}+++{abcdefgh}/rest"},
                         Appendix({"{Old Mill}+++{qq}=========="}))},
        MergeCase{"ContainmentAndCase",
                  Joined(kHarbors, {"{Gull Point}+++0000000000/r"}),
                  {"{Harbor}+++{11}==========", "{harbor}+++{22}==========",
                   "{Gull Point Inn}+++{33}=========="},
                  Joined({"{Harbor View}+++{11}      /r", "{North Harbor}+++{11}      /r",
                          "{Gull Point}+++0000000000/r"},
                         Appendix({"{harbor}+++{22}==========", "{Gull Point Inn}+++{33}=========="}))},
        MergeCase{"NamesCutTo15OnBothSides",
                  {"{Lighthouse Keepers Lodge}+++0000000000"},
                  {"{Lighthouse Keepers Cottage}+++{44}=========="},
                  {"{Lighthouse Keepers Lodge}+++{44}      "}},
        MergeCase{"SpacesInsideTheBracesCount",
                  kHarbors,
                  {"{ Harbor}+++{55}=========="},
                  {"{Harbor View}+++0000000000/r", "{North Harbor}+++{55}      /r"}},
        MergeCase{"ShortTailCarriesNothingAndDrops",
                  kHarbors,
                  {"{Harbor View}+++{66}=========", "{North}+++{67}"},
                  kHarbors},
        MergeCase{"NoFieldCarriesNothingAndDrops",
                  kHarbors,
                  {"{Harbor View}+++5550123==========", "{North}+++{5550123=========="},
                  kHarbors},
        MergeCase{"TailCloseBeforeOpenCarriesAnEmptyField",
                  kHarbors,
                  {"{Harbor View}+++}x{y=========="},
                  {"{Harbor View}+++{}        /r", "{North Harbor}+++0000000000/r"}},
        MergeCase{"CarriedFieldWidths",
                  {"{A1}+++0000000000|", "{B2}+++0000000000|", "{C3}+++0000000000|",
                   "{D4}+++0000000000|"},
                  {"{A1}+++{}==========", "{B2}+++{12345678}==========",
                   "{C3}+++{123456789}==========", "{D4}+++{5550123 ext 4411}=========="},
                  {"{A1}+++{}        |", "{B2}+++{12345678}|", "{C3}+++{123456789}|",
                   "{D4}+++{5550123 ext 4411}|"}},
        MergeCase{"ShortDistributedLines",
                  {"{Reef}+", "{Dune}+++0123", "{Cove}", "{Bay}+++0123456789"},
                  {"{Reef}+++{1}==========", "{Dune}+++{2}==========", "{Cove}+++{3}==========",
                   "{Bay}+++{4}=========="},
                  {"{Reef}+{1}       ", "{Dune}+++{2}       ", "{Cove}{3}       ",
                   "{Bay}+++{4}       "}},
        MergeCase{"EditedLineIsCutTo100",
                  {kFar},
                  {"{Far}+++{" + std::string(20, 'n') + "}=========="},
                  {"{Far}+++{" + std::string(20, 'n') + "}" + std::string(70, 'r')}},
        MergeCase{"SeveralMatchesEditInOrder",
                  kHarbors,
                  {"{Harbor}+++{first}==========", "{View}+++{second}=========="},
                  {"{Harbor View}+++{second}  /r", "{North Harbor}+++{first}   /r"}},
        MergeCase{"WiderFieldThenAnotherEdit",
                  kHarbors,
                  {"{Harbor View}+++{123456789}==========", "{View}+++{z}=========="},
                  {"{Harbor View}+++{z}       }/r", "{North Harbor}+++0000000000/r"}},
        MergeCase{"DuplicateUnmatchedEntriesAreBothKept",
                  kHarbors,
                  {"{Gone}+++{1}==========", "{Gone}+++{1}=========="},
                  Joined(kHarbors, Appendix({"{Gone}+++{1}==========", "{Gone}+++{1}=========="}))},
        MergeCase{"NonEntryLinesKeptFromTheDistributedDroppedFromTheUsers",
                  {"Spring list", "", "{Harbor View}+++0000000000/r", "end of list"},
                  {"My own boards", "", "{Harbor View}+++{77}==========", "(no more)"},
                  {"Spring list", "", "{Harbor View}+++{77}      /r", "end of list"}},
        MergeCase{"UserLinesOver100Characters",
                  kHarbors,
                  {"{Gone}+++{1}==========" + std::string(90, 'x'),
                   std::string(100, '-') + "{Harbor View}+++{88}=========="},
                  Joined(kHarbors, Appendix({"{Gone}+++{1}==========" + std::string(78, 'x')}))},
        // Names told apart by the bytes they hold: bytes above 127, bytes
        // that share a bit of the byte sets ("\x02" with "A"), a name made of
        // another's bytes in another order, and a name as long as the
        // distributed one.
        MergeCase{"NamesOfEveryByte",
                  {"{Caf\xC4 R\x82ve}+++0000000000/r", "{View Harbor}+++0000000000/r",
                   "{AB}+++0000000000/r"},
                  {"{\xC4 R\x82}+++{1}==========", "{Harbor View}+++{2}==========",
                   "{\x02\x03}+++{3}==========", "{View Harbor}+++{4}=========="},
                  Joined({"{Caf\xC4 R\x82ve}+++{1}       /r", "{View Harbor}+++{4}       /r",
                          "{AB}+++0000000000/r"},
                         Appendix({"{Harbor View}+++{2}==========", "{\x02\x03}+++{3}=========="}))},
        MergeCase{"EmptyNamesMatchNothingAndAreKept",
                  Joined(kHarbors, {"{}+++0000000000"}),
                  {"{}+++{1234}==========", "{Harbor View no close", "x}y{+++{1234}==========",
                   "{Harbor View}+++{99}=========="},
                  Joined({"{Harbor View}+++{99}      /r", "{North Harbor}+++0000000000/r",
                          "{}+++0000000000"},
                         Appendix({"{}+++{1234}==========", "{Harbor View no close",
                                   "x}y{+++{1234}=========="}))}),
    [](const auto& test) { return std::string(test.param.label); });

// The outcomes pair up with the input by position. The last two entries are found in a distributed
// name, one with too short a tail and one with no field, so they report kMatched and add no line.
TEST(MergeLine, TellsEachLineWhatBecameOfIt) {
  const auto directory = Loaded(kHarbors);
  EXPECT_EQ(MergeAll(*directory, {"{Harbor}+++{1}==========", "no entry", "{Gone}+++{2}==========",
                                  "{Gone too}+++{3}==========", "{Harbor}+++{4}==",
                                  "{North}+++ no field"}),
            (std::vector<MergeOutcome>{MergeOutcome::kCarried, MergeOutcome::kNoEntry,
                                       MergeOutcome::kAppended, MergeOutcome::kAppended,
                                       MergeOutcome::kMatched, MergeOutcome::kMatched}));
  EXPECT_EQ(directory->TotalLines, 7);  // two lines, the header and two entries
}

// Checks the header by byte value, independently of kFrame, so a slip in that constant cannot hide
// the same slip in the merge.
TEST(MergeLine, HeaderBytes) {
  const auto directory = Loaded({"{A}+++0000000000"});
  ASSERT_EQ(MergeLine(Text("{B}+++{1}=========="), *directory), MergeOutcome::kAppended);
  ASSERT_EQ(directory->TotalLines, 5);
  EXPECT_EQ(Str(directory->DirectoryTable[1]), std::string(65, ' '));
  EXPECT_EQ(Str(directory->DirectoryTable[3]), std::string(66, ' '));
  const std::string frame = Str(directory->DirectoryTable[2]);
  ASSERT_EQ(frame.size(), 77u);
  // Positions count from 1, and the cast keeps bytes above 127 from comparing as negative numbers
  // where char is signed.
  const auto byte = [&](std::size_t position) { return static_cast<unsigned char>(frame[position - 1]); };
  EXPECT_EQ(byte(1), 32);
  EXPECT_EQ(byte(2), 218);
  for (std::size_t p = 3; p <= 12; ++p) EXPECT_EQ(byte(p), 196) << p;
  EXPECT_EQ(byte(13), 180);
  EXPECT_EQ(frame.substr(13, 52), " NUMBERS FROM ORGINAL ZYMRO.FON NOT IN UPDATED FILE ");
  EXPECT_EQ(byte(66), 195);
  for (std::size_t p = 67; p <= 76; ++p) EXPECT_EQ(byte(p), 196) << p;
  EXPECT_EQ(byte(77), 191);
}

// An unmatched entry that finds no room, for the header or for itself, is
// told so, and the table never grows past its capacity.
TEST(MergeLine, FullTableIsReported) {
  // The header fills the table, or does not fit; or the table is full already.
  for (int lines : {kTableLines - kHeaderLines, kTableLines - kHeaderLines + 1, kTableLines}) {
    // Gone is not contained in A, so the user's entry has to be appended. With kTableLines - 2
    // lines loaded, the header finds two places for its three lines, and the count still has to
    // end at kTableLines.
    const auto directory = Loaded(std::vector<std::string>(static_cast<std::size_t>(lines), "{A}+++1"));
    EXPECT_EQ(MergeLine(Text("{Gone}+++{1}=========="), *directory), MergeOutcome::kTableFull)
        << lines;
    EXPECT_EQ(directory->TotalLines, kTableLines) << lines;
  }
  // With the header already in the table, the last free line takes an entry.
  const auto directory =
      Loaded(std::vector<std::string>(static_cast<std::size_t>(kTableLines - kHeaderLines - 1), "{A}+++1"));
  // The loaded lines leave four places: the header takes three and the first entry the fourth, so
  // the second entry finds none.
  EXPECT_EQ(MergeAll(*directory, {"{Gone}+++{1}==========", "{Gone}+++{2}=========="}),
            (std::vector<MergeOutcome>{MergeOutcome::kAppended, MergeOutcome::kTableFull}));
}

}  // namespace
}  // namespace zymro::fonfix
