/*
 * Runs tables of typed answers through the three tidying functions and compares what each leaves
 * in the string. The path cases are a parameterised test, because each is completed twice with
 * different defaults; the other two tables are looped over inside a single test.
 */
#include "macfix/profile.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace zymro::macfix {
namespace {

using testing::Str;

// One typed directory with its two expected results, since the upload and capture questions pass
// different suffixes and defaults.
struct PathCase {
  std::string typed;
  std::string upload;
  std::string capture;
};
// GoogleTest finds this by the type's namespace and prints the typed text for a failing case
// instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const PathCase& c) {
  return out << '"' << c.typed << '"';
}
class CompletePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(CompletePathTest, CompletesTheDirectory) {
  const PathCase& c = GetParam();
  String255 path = c.typed.c_str();
  CompletePath(path, ":\\ZYMRO\\", "C:\\ZYMRO\\");
  EXPECT_EQ(Str(path), c.upload);
  // The first call changed the string in place, so the typed text is loaded again.
  path = c.typed.c_str();
  CompletePath(path, ":\\zymro\\", "c:\\zymro\\");
  EXPECT_EQ(Str(path), c.capture);
}

// The lengths sit on both sides of each limit: one character takes the suffix, two stay as typed
// even without a closing backslash, and three gain one.
INSTANTIATE_TEST_SUITE_P(
    Paths, CompletePathTest,
    ::testing::Values(PathCase{"", "C:\\ZYMRO\\", "c:\\zymro\\"},
                      PathCase{"D", "D:\\ZYMRO\\", "D:\\zymro\\"},
                      PathCase{"D:", "D:", "D:"},
                      PathCase{"D:\\GAMES", "D:\\GAMES\\", "D:\\GAMES\\"},
                      PathCase{"D:\\GAMES\\", "D:\\GAMES\\", "D:\\GAMES\\"},
                      PathCase{"\\\\", "\\\\", "\\\\"},
                      PathCase{"abc", "abc\\", "abc\\"}));

TEST(NormaliseGraphics, OnlyAFirstYMeansYes) {
  const struct {
    const char* typed;
    const char* stored;
  } cases[] = {
      // Empty is no; a y or Y first is yes, whatever follows.
      {"", "N"}, {"y", "Y"}, {"Y", "Y"}, {"yes", "Y"}, {"Ynot", "Y"},
      // Anything else first is no, a space before the y included.
      {"n", "N"}, {"N", "N"}, {"x", "N"}, {" y", "N"},
  };
  for (const auto& c : cases) {
    String255 graphics = c.typed;
    NormaliseGraphics(graphics);
    EXPECT_EQ(Str(graphics), c.stored) << '"' << c.typed << '"';
  }
}

TEST(RemoveFirstComma, OnlyTheFirstCommaOfTheCityGoes) {
  const struct {
    const char* typed;
    const char* stored;
  } cases[] = {
      {",Ash,, Grove,", "Ash,, Grove,"},
      {"Harbor, Falls", "Harbor Falls"},
      {"Harbor Falls", "Harbor Falls"},
      {",", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    String255 city = c.typed;
    // In "Harbor, Falls" the comma is character 7; only it goes, and the space after it stays.
    RemoveFirstComma(city);
    EXPECT_EQ(Str(city), c.stored) << '"' << c.typed << '"';
  }
}

}  // namespace
}  // namespace zymro::macfix
