/*
 * Checks that a later failure replaces an earlier one, and that warnings keep their order, drop
 * repeats and stop at eight. The notes outlive a test, so both tests clear what they use before
 * they start and again at the end.
 */
#include "run/run_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace zymro {
namespace {

using testing::Str;

std::vector<std::string> Warnings() {
  std::vector<std::string> all;
  for (int i = 0; i < WarningCount(); ++i) {
    Text file, cause;
    NotedWarning(i, file, cause);
    all.push_back(Str(file) + ": " + Str(cause));
  }
  return all;
}

TEST(RunNotes, TheLastFailureNotedIsTheOneKept) {
  ClearFailureNote();
  Text file, cause;
  EXPECT_FALSE(NotedFailure(file, cause));
  NoteFailure("A.TXT", "first");
  NoteFailure("B.TXT", "second");
  ASSERT_TRUE(NotedFailure(file, cause));
  EXPECT_EQ(Str(file) + ": " + Str(cause), "B.TXT: second");
  ClearFailureNote();
  EXPECT_FALSE(NotedFailure(file, cause));
}

TEST(RunNotes, EachWarningIsKeptOnceAndEightAtMost) {
  ClearWarnings();
  NoteWarning("A.TXT", "odd");
  NoteWarning("B.TXT", "odd");
  NoteWarning("A.TXT", "odd");
  // The same file with another cause counts as a new warning.
  NoteWarning("A.TXT", "other");
  EXPECT_EQ(Warnings(), (std::vector<std::string>{"A.TXT: odd", "B.TXT: odd", "A.TXT: other"}));
  // Three are kept already, so F0 to F4 fill the last five slots and F5 to F9 are dropped.
  for (int i = 0; i < 10; ++i) NoteWarning(("F" + std::to_string(i)).c_str(), "many");
  EXPECT_EQ(WarningCount(), 8);
  EXPECT_EQ(Warnings().back(), "F4: many");
  ClearWarnings();
  EXPECT_EQ(WarningCount(), 0);
}

}  // namespace
}  // namespace zymro
