#include "fonfix/entry_line.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace zymro::fonfix {
namespace {

using testing::Str;

// ---- Entries and their names -------------------------------------------------

TEST(NameOf, TakesTheFirstBracedNameCutTo15) {
  const struct {
    const char* line;
    bool entry;
    const char* name;
  } cases[] = {
      {"{Gull Point}+++0000000000 2400", true, "Gull Point"},
      {"{Lighthouse Keepers Lodge}+++0", true, "Lighthouse Keep"},
      {"{ Reef }+++0", true, " Reef "},
      {"{Mill}+++{x}y{z}", true, "Mill"},
      {"{}+++0000000000", true, ""},
      {"{no close", true, ""},
      {"closed} before {open", true, ""},
      {"a} b {c} d", true, ""},
      {"Spring directory", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsEntry(c.line), c.entry) << c.line;
    if (c.entry) {
      EXPECT_EQ(Str(NameOf(c.line)), c.name) << c.line;
    }
  }
}

// ---- The field of a user's entry ---------------------------------------------

struct FieldCase {
  const char* line;
  Verdict verdict;
  const char* carried;
};

TEST(FieldOf, TellsWhatTheEntryCarries) {
  const FieldCase cases[] = {
      {"{Harbor}+++{abc}==========", Verdict::kCarried, "abc"},
      {"{Harbor}+++{}==========", Verdict::kCarried, ""},
      {"{Harbor}+++{5550123 ext 4411}==========", Verdict::kCarried, "5550123 ext 4411"},
      // Nine characters after the field's "}" are too few.
      {"{Harbor}+++{66}=========", Verdict::kShortTail, "66"},
      {"{North}+++{67}", Verdict::kShortTail, "67"},
      {"{Harbor}+++5550123==========", Verdict::kNoField, ""},
      // A "{" without its "}" in the tail carries nothing.
      {"{North}+++{5550123==========", Verdict::kNoField, ""},
      // The tail's "}" before its "{": the field between them is empty.
      {"{Harbor View}+++}x{y==========", Verdict::kCarried, ""},
      // No "}" at all: the tail is the whole line.
      {"{Harbor View no close", Verdict::kNoField, ""},
  };
  for (const FieldCase& c : cases) {
    const UserField field = FieldOf(c.line);
    EXPECT_EQ(field.verdict, c.verdict) << c.line;
    EXPECT_EQ(Str(field.carried), c.carried) << c.line;
  }
}

// ---- The slot of a distributed entry -----------------------------------------

TEST(WriteFieldIntoSlot, ReplacesTenCharactersFourAfterTheName) {
  const struct {
    const char* line;
    const char* carried;
    const char* written;
  } cases[] = {
      {"{A}+++0000000000|", "abc", "{A}+++{abc}     |"},
      {"{A}+++0000000000|", "12345678", "{A}+++{12345678}|"},
      {"{A}+++0000000000|", "123456789", "{A}+++{123456789}|"},
      {"{A}+++0000000000|", "", "{A}+++{}        |"},
      {"{Reef}+", "1", "{Reef}+{1}       "},
      {"{Cove}", "3", "{Cove}{3}       "},
  };
  for (const auto& c : cases) {
    DirectoryLine line = c.line;
    WriteFieldIntoSlot(line, c.carried);
    EXPECT_EQ(Str(line), c.written) << c.line << " <- " << c.carried;
  }
}

}  // namespace
}  // namespace zymro::fonfix
