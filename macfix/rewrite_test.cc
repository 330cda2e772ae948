#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "macfix/rewrite.h"
#include "tests/support/rewrite_line.h"
#include "tests/support/rewrite_reference.h"

namespace zymro::macfix {
namespace {

UserProfile SampleProfile() {
  UserProfile p;
  p.FirstName = "Alice";
  p.LastName = "Brown";
  p.City = "Springfield";
  p.State = "OR";
  p.UploadPath = "D:\\UP\\";
  p.CapturePath = "D:\\CAP\\";
  p.Phone = "1234567890";
  p.BirthDate = "123456";
  p.Graphics = "Y";
  return p;
}

void NoChange(UserProfile&) {}
void NoGraphics(UserProfile& p) { p.Graphics = "N"; }
void UploadOnSmallC(UserProfile& p) { p.UploadPath = "c:\\up\\"; }
void CityWithState(UserProfile& p) { p.City = "STATE COLLEGE"; }
void PhoneOfZeros(UserProfile& p) { p.Phone = "2000000000"; }
void EmptyFirstName(UserProfile& p) { p.FirstName = ""; }
void EmptyLastName(UserProfile& p) { p.LastName = ""; }
void EmptyCity(UserProfile& p) { p.City = ""; }
void NameLikeCommand(UserProfile& p) { p.FirstName = "{send N"; }
void NameLikePrompt(UserProfile& p) { p.FirstName = "(Graphics Prompt)"; }
void NameLikeTilde(UserProfile& p) { p.FirstName = "~0000"; }
void NameLikeCapturePath(UserProfile& p) { p.FirstName = "c:\\pics\\"; }
void NameLikeCityLongSurname(UserProfile& p) {
  p.FirstName = "CITY";
  p.LastName = "Brownington";
}

Text Bytes(const std::string& s) {
  return Text(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
}

std::string Str(const String255& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(text.length()));
}

std::string Rewrite(const std::string& line, const UserProfile& profile) {
  String255 text = Text(reinterpret_cast<const unsigned char*>(line.data()),
                        static_cast<int>(line.size()));
  RewriteMacroLine(text, profile);
  return std::string(reinterpret_cast<const char*>(text.data()), text.length());
}

struct RewriteCase {
  const char* name;
  std::string line;
  std::string expected;
  void (*tweak)(UserProfile&) = NoChange;
};

std::ostream& operator<<(std::ostream& out, const RewriteCase& c) { return out << c.name; }

class RewriteMacroLineTest : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteMacroLineTest, RewritesTheLine) {
  const RewriteCase& c = GetParam();
  UserProfile profile = SampleProfile();
  c.tweak(profile);
  EXPECT_EQ(Rewrite(c.line, profile), c.expected);
  // The model the generated lines and the fuzz target are checked against
  // means the same on every case.
  EXPECT_EQ(reference::RewriteMacroLine(c.line, profile), c.expected) << "the plain model";
}

INSTANTIATE_TEST_SUITE_P(
    Placeholders, RewriteMacroLineTest,
    ::testing::Values(
        RewriteCase{"NamesCityState", "FORENAME SURN, CITY STATE", "Alice Brown, Springfield OR"},
        RewriteCase{"PhoneForms", "0000000000|000-000-0000|~0000",
                    "1234567890|123-456-7890|~7890"},
        RewriteCase{"BirthDateForms", "000000|00-00-00", "123456|12-34-56"},
        RewriteCase{"Directories", "C:\\ZYMRO\\DL c:\\zymro\\CAP.TXT",
                    "D:\\UP\\DL D:\\CAP\\CAP.TXT"},
        RewriteCase{"NoPlaceholder", "{send ATDT}^M", "{send ATDT}^M"},
        RewriteCase{"OnlyFirstOccurrence", "FORENAME and FORENAME", "Alice and FORENAME"},
        RewriteCase{"CaseSensitiveInsideWords", "city CAPACITY CITY", "city CAPASpringfield CITY"},
        RewriteCase{"StateInsideWord", "STATEMENT STATE", "ORMENT STATE"},
        RewriteCase{"ShortDirectoryAtLineEnd", "C:\\X", "D:\\UP\\"},
        RewriteCase{"DirectoryTakesNineBytesWhateverTheyAre", "C:\\AB CITY", "D:\\UP\\Y"},
        // A removal can bring the line's own bytes together into a placeholder.
        RewriteCase{"LaterReplacementSeesTheLineAsLeft", "SURFORENAMEN", "Brown", EmptyFirstName},
        RewriteCase{"EmptySurnameJoinsCity", "CISURNTY", "Springfield", EmptyLastName},
        RewriteCase{"EmptyCityJoinsState", "STACITYTE", "OR", EmptyCity},
        // Growth past 255 bytes is cut off, and a placeholder pushed past the
        // end is gone.
        RewriteCase{"GrowthCutAt255", std::string(250, 'x') + "CITY",
                    std::string(250, 'x') + "Sprin"},
        RewriteCase{"PlaceholderPushedPastTheEnd", std::string(240, 'x') + "CITY STATE",
                    std::string(240, 'x') + "Springfield STA"},
        // A removal that runs to the end of a full line (found by fuzzing:
        // the mask was moved from one past its end).
        RewriteCase{"RemovalToTheEndOfAFullLine", std::string(251, 'x') + "C:\\X",
                    std::string(251, 'x') + "D:\\U"}));

// The value goes where the placeholder that the gate found stands; the bar
// and the tilde stay.
INSTANTIATE_TEST_SUITE_P(
    MarkedZeros, RewriteMacroLineTest,
    ::testing::Values(
        RewriteCase{"ElevenZerosAndBar", "00000000000|", "01234567890|"},
        RewriteCase{"TildeZerosNotEarlierZeros", "10000 ~0000", "10000 ~7890"},
        RewriteCase{"BirthDateInSecondPhonePlaceholder", "0000000000| 0000000000|",
                    "1234567890| 0000123456|"},
        RewriteCase{"ZerosWithoutMarkerStay", "0000000000 000000 0000", "0000000000 000000 0000"},
        RewriteCase{"BirthDateBarAfterLongerZeros", "call 00000000| now", "call 00123456| now"}));

// No replacement matches text that an earlier one put into the line.
INSTANTIATE_TEST_SUITE_P(
    InsertedTextIsNotMatched, RewriteMacroLineTest,
    ::testing::Values(
        RewriteCase{"UploadPathOnSmallC", "C:\\ZYMRO\\ c:\\zymro\\", "c:\\up\\ D:\\CAP\\",
                    UploadOnSmallC},
        RewriteCase{"CityHoldingState", "CITY, STATE", "STATE COLLEGE, OR", CityWithState},
        RewriteCase{"CityHoldingStateOnly", "CITY", "STATE COLLEGE", CityWithState},
        // The inserted phone ends in six zeros before the bar that stays: the
        // birth date goes to the line's own placeholder after it.
        RewriteCase{"PhoneZerosBeforeBar", "0000000000| 000000|", "2000000000| 123456|",
                    PhoneOfZeros},
        RewriteCase{"NameLikeTildePlaceholder", "FORENAME ~0000", "~0000 ~7890", NameLikeTilde},
        RewriteCase{"NameLikeGraphicsCommand", "(Graphics Prompt) FORENAME {send n|",
                    "(Graphics Prompt) {send N {send Y|", NameLikeCommand},
        // An answer put in earlier in the line shifts an inserted text along,
        // which stays unmatched at its new place.
        RewriteCase{"InsertedTextShiftedBack", "C:\\ZYMRO\\ FORENAME c:\\zymro\\",
                    "D:\\UP\\ c:\\pics\\ D:\\CAP\\", NameLikeCapturePath},
        RewriteCase{"InsertedTextShiftedOn", "SURN FORENAME CITY", "Brownington CITY Springfield",
                    NameLikeCityLongSurname},
        RewriteCase{"NameLikeGraphicsPrompt", "FORENAME {send N|", "(Graphics Prompt) {send N|",
                    NameLikePrompt}));

INSTANTIATE_TEST_SUITE_P(
    GraphicsForms, RewriteMacroLineTest,
    ::testing::Values(
        RewriteCase{"NoToYes", "(Graphics Prompt) {send N|", "(Graphics Prompt) {send Y|"},
        RewriteCase{"NoStaysNo", "(Graphics Prompt) {send N|", "(Graphics Prompt) {send N|",
                    NoGraphics},
        RewriteCase{"SmallNoToYes", "(Graphics Prompt) {send n", "(Graphics Prompt) {send Y"},
        RewriteCase{"YesBarStaysYes", "(Graphics Prompt) {send Y|", "(Graphics Prompt) {send Y|"},
        RewriteCase{"YesBarToNo", "(Graphics Prompt) {send Y|", "(Graphics Prompt) {send N|",
                    NoGraphics},
        RewriteCase{"SmallYesBarToNo", "(Graphics Prompt) {send y|", "(Graphics Prompt) {send N|",
                    NoGraphics},
        RewriteCase{"YesToNo", "(Graphics Prompt) {send Y}", "(Graphics Prompt) {send N}",
                    NoGraphics},
        RewriteCase{"SmallYesWithoutBarStays", "(Graphics Prompt) {send y}",
                    "(Graphics Prompt) {send y}", NoGraphics},
        RewriteCase{"SmallYesWithoutBarStaysForYes", "(Graphics Prompt) {send y}",
                    "(Graphics Prompt) {send y}"},
        RewriteCase{"EmptyGetsYes", "(Graphics Prompt) {send |", "(Graphics Prompt) {send Y|"},
        RewriteCase{"EmptyGetsNo", "(Graphics Prompt) {send |", "(Graphics Prompt) {send N|",
                    NoGraphics},
        RewriteCase{"MenuToColour", "(Graphics Prompt) {send M|", "(Graphics Prompt) {send C|"},
        RewriteCase{"MenuStays", "(Graphics Prompt) {send M|", "(Graphics Prompt) {send M|",
                    NoGraphics},
        RewriteCase{"NoPromptNoChange", "{send N|", "{send N|"},
        RewriteCase{"PromptAfterCommand", "{send N| (Graphics Prompt)", "{send Y| (Graphics Prompt)"},
        // Two commands on one line.
        RewriteCase{"FillingClearsPosition", "(Graphics Prompt){send |{send N|",
                    "(Graphics Prompt){send Y|{send N|"},
        RewriteCase{"FillingThenYesSearchedAgain", "(Graphics Prompt){send |{send Y|",
                    "(Graphics Prompt){send N|{send N|", NoGraphics},
        RewriteCase{"SecondSearchKnowsCapitalOnly", "(Graphics Prompt){send |{send y|",
                    "(Graphics Prompt){send N|{send y|", NoGraphics},
        RewriteCase{"NoAndMenu", "(Graphics Prompt){send N|{send M|",
                    "(Graphics Prompt){send Y|{send C|"},
        RewriteCase{"CapitalNoTakenFirst", "(Graphics Prompt){send n|{send N|",
                    "(Graphics Prompt){send n|{send Y|"}));

TEST(RewriteMacroLine, FullProfileLineOfEveryPlaceholder) {
  UserProfile profile = SampleProfile();
  profile.Graphics = "N";
  EXPECT_EQ(Rewrite("FORENAME SURN CITY STATE 0000000000| 000-000-0000 000000| 00-00-00 ~0000 "
                    "C:\\ZYMRO\\ c:\\zymro\\ (Graphics Prompt) {send Y|",
                    profile),
            "Alice Brown Springfield OR 1234567890| 123-456-7890 123456| 12-34-56 ~7890 "
            "D:\\UP\\ D:\\CAP\\ (Graphics Prompt) {send N|");
}

// Each replacement row of the table on a line of its own: the placeholder
// takes its answer, counted once, as the plain model's own list has it.
TEST(RewriteMacroLine, EachRowOfTheTableIsFilled) {
  const UserProfile profile = SampleProfile();
  for (const PlaceholderRow& row : kPlaceholders) {
    if (row.kind != PlaceholderKind::kReplacement) continue;
    const std::string line = std::string("at ") + row.text + " and on, to the end";
    String255 text(Bytes(line));
    EXPECT_EQ(RewriteMacroLine(text, profile), 1) << row.text;
    EXPECT_EQ(Str(text), reference::RewriteMacroLine(line, profile)) << row.text;
    EXPECT_NE(Str(text), line) << row.text;
  }
}

// The count of placeholders filled, for the verbose summary: each placeholder
// replaced counts once, text an answer put in never does, and the graphics
// prompt's letters are not placeholders.
TEST(RewriteMacroLine, CountsThePlaceholdersItFills) {
  const struct {
    const char* line;
    int filled;
    void (*tweak)(UserProfile&) = NoChange;
  } cases[] = {
      {"FORENAME SURN CITY STATE 0000000000| 000-000-0000 000000| 00-00-00 ~0000 "
       "C:\\ZYMRO\\ c:\\zymro\\",
       11},
      {"no placeholder here", 0},
      {"FORENAME and FORENAME", 1},
      {"FORENAME SURN", 2, NameLikeCityLongSurname},
      {"FORENAME CITY", 2, NameLikeCityLongSurname},
      {"(Graphics Prompt){send N|{send M|", 0},
  };
  for (const auto& c : cases) {
    UserProfile profile = SampleProfile();
    c.tweak(profile);
    String255 line = c.line;
    EXPECT_EQ(RewriteMacroLine(line, profile), c.filled) << c.line;
  }
}

// The rewriting takes shortcuts (lines without a placeholder's first byte are
// left alone, replacements whose first byte is missing are skipped, others
// are made in one move); on generated lines it gives the same bytes as the
// plain model on std::string, which runs every replacement as an erase and
// an insert over the whole line.
TEST(RewriteMacroLine, SameAsThePlainRewritingOnGeneratedLines) {
  const char* const kPieces[] = {
      "FORENAME", "SURN", "0000000000|", "000-000-0000", "000000|", "00-00-00", "~0000",
      "C:\\", "c:\\", "CITY", "STATE", "(Graphics Prompt)", "{send N", "{send n", "{send Y|",
      "{send y|", "{send |", "{send Y", "{send M", "FORE", "NAME", "SUR", "N", "0", "00", "-", "|",
      "~", "C", "c", ":\\", "CI", "TY", "ST", "ATE", " ", "x", "{send ", "(Graphics", " Prompt)"};
  const char* const kValues[] = {"",      "Jo",          "FORENAME", "c:\\x\\", "STATE COLLEGE",
                                 "~0000", "{send N",     "0000",     "(Graphics Prompt)", "C:\\",
                                 "N",     "Y",           "CITY",     "000000|", "ab\xC4\xFF"};
  std::mt19937 random(20261222);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const auto value = [&] {
    std::string v = kValues[pick(sizeof kValues / sizeof *kValues)];
    if (pick(8) == 0) v = std::string(static_cast<std::size_t>(pick(200)), 'v');
    return String255(Bytes(v));
  };
  // Every row of the table, whole and cut at its scanned byte, so that a
  // row added is tried against the plain model's list too.
  std::vector<std::string> pieces(std::begin(kPieces), std::end(kPieces));
  for (const PlaceholderRow& row : kPlaceholders) {
    const std::string text = row.text;
    const std::size_t at = text.find(static_cast<char>(row.scanned));
    pieces.insert(pieces.end(), {text, text.substr(0, at), text.substr(at)});
  }
  for (int round = 0; round < 40000; ++round) {
    UserProfile profile;
    profile.FirstName = value();
    profile.LastName = value();
    profile.City = value();
    profile.State = value();
    profile.UploadPath = value();
    profile.CapturePath = value();
    // Digits with zeros in them, which the later replacements must not take for
    // their placeholders.
    const char* const kPhones[] = {"8025550143", "2000000000", "0000000000", "0000000|00"};
    const char* const kBirthDates[] = {"040588", "000000", "00-000"};
    profile.Phone = pick(4) == 0 ? value() : String255(kPhones[pick(4)]);
    profile.BirthDate = pick(4) == 0 ? value() : String255(kBirthDates[pick(3)]);
    profile.Graphics = pick(5) == 0 ? value() : String255(pick(2) ? "Y" : "N");
    std::string line;
    if (pick(6) == 0) line.assign(static_cast<std::size_t>(200 + pick(50)), 'w');
    for (int i = pick(12); i > 0; --i)
      line += pieces[static_cast<std::size_t>(pick(static_cast<int>(pieces.size())))];
    if (line.size() > 255) line.resize(255);
    String255 fast(Bytes(line));
    RewriteMacroLine(fast, profile);
    ASSERT_EQ(Str(fast), reference::RewriteMacroLine(line, profile))
        << "line: " << line << " (round " << round << ")";
  }
}

// The search that every replacement relies on: the same position as the plain
// std::string search for needles and texts of every length up to 255 bytes, over
// a small alphabet so that near matches are frequent, with the occurrence at
// the very start and at the very end of the text.
TEST(Find, SameAsThePlainSearch) {
  std::mt19937 random(7);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const unsigned char kAlphabet[] = {'a', 'b', '0', 0xFF};
  unsigned char text[255];
  unsigned char needle[40];
  for (int round = 0; round < 100000; ++round) {
    const int length = pick(256);
    const int n = pick(round % 2 ? 4 : 40);
    for (int i = 0; i < length; ++i) text[i] = kAlphabet[pick(4)];
    for (int i = 0; i < n; ++i) needle[i] = kAlphabet[pick(4)];
    if (n <= length && pick(3) == 0) {
      const int at = pick(3) == 0 ? length - n : pick(length - n + 1);
      std::memcpy(text + at, needle, static_cast<std::size_t>(n));
    }
    ASSERT_EQ(Find(Text(needle, n), Text(text, length)),
              reference::Find(std::string(reinterpret_cast<const char*>(needle), n),
                              std::string(reinterpret_cast<const char*>(text), length)))
        << "length " << length << ", needle length " << n << " (round " << round << ")";
  }
}

}  // namespace
}  // namespace zymro::macfix
