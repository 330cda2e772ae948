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

// A name longer than a note keeps (a -C name of 300 bytes, say) is cut at
// the start of a character and marked, never cut silently.
TEST(RunNotes, ANameLongerThanTheNoteKeepsIsCutWithAMark) {
  const std::string e_acute = "\xC3\xA9";
  const struct {
    std::string name;
    std::string kept;
  } cases[] = {
      {std::string(255, 'd'), std::string(255, 'd')},            // fits: whole
      {std::string(256, 'd'), std::string(252, 'd') + "..."},    // one byte over
      {std::string(251, 'd') + e_acute + "xxx", std::string(251, 'd') + "..."},  // not inside the é
      {std::string(250, 'd') + e_acute + "xxxx", std::string(250, 'd') + e_acute + "..."},
      // Bytes that continue no character (a name that is not UTF-8) are cut
      // where the room ends, not walked back over.
      {std::string(300, '\x80'), std::string(252, '\x80') + "..."},
      {std::string(200, 'd') + std::string(100, '\xBF'), std::string(200, 'd') + std::string(52, '\xBF') + "..."},
  };
  for (const auto& c : cases) {
    ClearFailureNote();
    ClearWarnings();
    const Text name(reinterpret_cast<const unsigned char*>(c.name.data()), static_cast<int>(c.name.size()));
    NoteFailure(name, name);
    Text file, cause;
    ASSERT_TRUE(NotedFailure(file, cause));
    EXPECT_EQ(Str(file), c.kept) << c.name.size();
    EXPECT_EQ(Str(cause), c.kept) << c.name.size();
  }
  ClearFailureNote();
  // A warning's name keeps 79 bytes.
  NoteWarning(Text(std::string(100, 'w').c_str()), "cause");
  EXPECT_EQ(Warnings(), (std::vector<std::string>{std::string(76, 'w') + "...: cause"}));
  ClearWarnings();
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
