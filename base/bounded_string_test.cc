/*
 * Checks the fixed-capacity strings and their clamping operations at the points where a length,
 * position or count meets its limit. Most tests build a short string, run one operation and
 * compare the result as text, often from a table whose rows print their inputs on failure. The
 * rows pin exact results, because out-of-range arguments are adjusted and never reported as
 * errors.
 */
#include "base/bounded_string.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace zymro {
namespace {

using testing::Str;

TEST(BoundedString, AssignmentCutsToCapacity) {
  BoundedString<15> name = "abcdefghijklmnopqrst";
  EXPECT_EQ(Str(name), "abcdefghijklmno");
  BoundedString<255> wide = name;
  EXPECT_EQ(wide.length(), 15);
  BoundedString<10> narrow;
  narrow = wide;
  EXPECT_EQ(Str(narrow), "abcdefghij");
}

// A full string has no room left, so Append drops the "b" and byte 255 is still an 'a'.
TEST(BoundedString, ConcatenationKeepsFirst255) {
  String255 full(std::string(255, 'a').c_str());
  String255 joined = full + "b";
  EXPECT_EQ(joined.length(), 255);
  EXPECT_EQ(joined.at(255), 'a');
  EXPECT_EQ(Str(String255("ab") + "cd"), "abcd");
}

// Both sides are compared as Text views, so differing capacities do not matter, only length and
// bytes.
TEST(BoundedString, EqualityIsExactAndCaseSensitive) {
  EXPECT_TRUE(BoundedString<10>("abc") == String255("abc"));
  EXPECT_FALSE(BoundedString<10>("abc") == String255("abC"));
  EXPECT_FALSE(BoundedString<10>("abc") == String255("abcd"));
}

// The view is given its length, so the leading zero is kept; a literal is measured with strlen and
// would end there.
TEST(BoundedString, BytesOfAnyValue) {
  const unsigned char raw[] = {0, 255, 26, 13};
  BoundedString<4> s(Text(raw, 4));
  EXPECT_EQ(s.length(), 4);
  EXPECT_EQ(s.at(1), 0);
  EXPECT_EQ(s.at(2), 255);
}

TEST(Find, Cases) {
  struct Case {
    const char* needle;
    const char* text;
    int expected;
  } cases[] = {
      {"", "abc", 1},  {"", "", 0},          {"a", "", 0},        {"abcd", "abc", 0},
      {"abc", "abc", 1}, {"bc", "abcbc", 2}, {"A", "abc", 0},     {"c", "abc", 3},
      {"cd", "abc", 0},  {"aab", "aaab", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(c.needle, c.text), c.expected) << c.needle << "|" << c.text;
}

// An index below 1 moves to 1 but the count is kept: index 0 with count 3 still gives three bytes,
// "abc".
TEST(Slice, Clamping) {
  struct Case {
    int index, count;
    const char* expected;
  } cases[] = {
      {0, 3, "abc"}, {5, 10, "ef"}, {6, 1, "f"}, {7, 1, ""}, {2, -1, ""},
      {-4, 2, "ab"}, {1, 300, "abcdef"}, {3, 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Str(Slice("abcdef", c.index, c.count)), c.expected) << c.index << "," << c.count;
}

// Unlike Slice, positions before the text use up the count: index 0 with count 3 covers 0 to 2, so
// only "ab" goes.
TEST(Remove, Clamping) {
  struct Case {
    int index, count;
    const char* expected;
  } cases[] = {
      {4, 10, "abc"},   {7, 2, "abcdef"}, {3, 0, "abcdef"}, {3, -2, "abcdef"},
      {0, 3, "cdef"},   {-5, 3, "abcdef"}, {2, 2, "adef"},  {1, 6, ""},
      {6, 1, "abcde"},  {2, 32767, "a"},
  };
  for (const Case& c : cases) {
    BoundedString<10> s = "abcdef";
    Remove(s, c.index, c.count);
    EXPECT_EQ(Str(s), c.expected) << c.index << "," << c.count;
  }
}

TEST(InsertAt, Clamping) {
  struct Case {
    int index;
    const char* expected;
  } cases[] = {
      {4, "abcXY"}, {7, "abcXY"}, {200, "abcXY"}, {1, "XYabc"},
      {0, "XYabc"}, {-3, "XYabc"}, {2, "aXYbc"},
  };
  for (const Case& c : cases) {
    BoundedString<10> s = "abc";
    InsertAt("XY", s, c.index);
    EXPECT_EQ(Str(s), c.expected) << c.index;
  }
}

TEST(InsertAt, CutsAtCapacity) {
  std::string text;
  for (int i = 0; i < 98; ++i) text += static_cast<char>('A' + i % 26);
  BoundedString<100> s(text.c_str());
  // Four bytes stay in front and 12 are inserted, which leaves room for 84 of the 94 that
  // followed.
  InsertAt("123456789012", s, 5);
  ASSERT_EQ(s.length(), 100);
  EXPECT_EQ(Str(s), text.substr(0, 4) + "123456789012" + text.substr(4, 84));

  BoundedString<5> small = "abcde";
  // Only two places remain from position 4 on, so the piece itself is cut to "XY" and the old tail
  // is lost.
  InsertAt("XYZ", small, 4);
  EXPECT_EQ(Str(small), "abcXY");
}

TEST(RepeatChar, Counts) {
  EXPECT_EQ(RepeatChar(0, 'x').length(), 0);
  BoundedString<80> shade = RepeatChar(45, 177);
  EXPECT_EQ(shade.length(), 45);
  for (int i = 1; i <= 45; ++i) EXPECT_EQ(shade.at(i), 177);
  EXPECT_EQ(RepeatChar(80, 'x').length(), 80);
  EXPECT_EQ(Str(RepeatChar(81, 'x')), "x");
  EXPECT_EQ(Str(RepeatChar(255, 'x')), "x");
}

}  // namespace
}  // namespace zymro
