#include "files/dos_name.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "files/file_calls.h"

#include "tests/support/test_support.h"

namespace zymro {
namespace {

TEST(DosName, SameIgnoringCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"ZYMRO.MAC", "zymro.mac", true}, {"Zymro.Mac", "ZYMRO.MAC", true}, {"", "", true},
      {"ZYMRO.MAC", "ZYMRO.MA", false}, {"ZYMRO.MA", "ZYMRO.MAC", false}, {"A1_", "a1_", true},
      {"[", "{", false},                // only A to Z have a case
      {"\xC4", "\xE4", false},          // nor have bytes past ASCII
  };
  for (const Case& c : cases) EXPECT_EQ(SameIgnoringCase(c.a, c.b), c.same) << c.a << " " << c.b;
}

// A scratch folder made the current directory.
class DosNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override {
    SetFileCalls(nullptr);
    std::filesystem::current_path(old_dir_);
  }
  void Touch(const std::string& name) { std::ofstream(name) << "x"; }
  testing::ScratchDir dir_;
  std::filesystem::path old_dir_;
};

TEST_F(DosNameTest, FindsTheOtherSpellingsOfAName) {
  Touch("ZYMRO.MAC");
  Touch("other.mac");
  EXPECT_EQ(FindCaseVariants("ZYMRO.MAC").count, 0);  // the name itself does not count
  EXPECT_EQ(FindCaseVariants("none.mac").count, 0);

  const CaseVariants one = FindCaseVariants("zymro.mac");
  EXPECT_EQ(one.count, 1);
  EXPECT_STREQ(one.first, "ZYMRO.MAC");
  EXPECT_TRUE(one.listed == "ZYMRO.MAC");

  Touch("Zymro.Mac");
  Touch("zYmRo.mAc");
  const CaseVariants several = FindCaseVariants("zymro.mac");
  EXPECT_EQ(several.count, 2);
  // Listed in byte order, whatever order the directory gives.
  EXPECT_EQ(testing::Str(several.listed), "ZYMRO.MAC, Zymro.Mac, zYmRo.mAc");
}

// However many spellings there are, the reason names whole ones only, each
// a name in the folder, and counts those it has no room for: it fits the
// 255 bytes a reason holds.
TEST_F(DosNameTest, TheReasonNamesWholeSpellingsAndCountsTheRest) {
  for (const int spellings : {2, 16, 17, 20, 100}) {
    testing::ScratchDir folder;
    std::filesystem::current_path(folder.path());
    std::set<std::string> made;
    for (int bits = 1; static_cast<int>(made.size()) < spellings; ++bits) {
      std::string name = "zymro.mac";
      for (int i = 0, letter = 0; i < 9; ++i)
        if (name[i] != '.' && (bits >> letter++ & 1) != 0) name[i] = static_cast<char>(name[i] - 32);
      Touch(name);
      made.insert(name);
    }
    const std::string reason = testing::Str(SeveralNamesReason(FindCaseVariants("ZYMRO.MAC")));
    const std::string label = std::to_string(spellings) + " spellings: " + reason;
    const std::string kWords = "several names differ from it only in letter case: ";
    ASSERT_EQ(reason.substr(0, kWords.size()), kWords) << label;
    EXPECT_LE(reason.size(), 255u) << label;
    std::string list = reason.substr(kWords.size());
    int more = 0;
    if (const std::size_t and_at = list.find(" and "); and_at != std::string::npos) {
      more = std::stoi(list.substr(and_at + 5));
      EXPECT_EQ(list.substr(list.size() - 5), " more") << label;
      list = list.substr(0, and_at);
    }
    std::set<std::string> named;
    for (std::size_t at = 0; at <= list.size();) {
      const std::size_t comma = std::min(list.find(", ", at), list.size());
      const std::string name = list.substr(at, comma - at);
      EXPECT_EQ(made.count(name), 1u) << "not a whole name in the folder: " << name << "\n" << label;
      named.insert(name);
      at = comma + 2;
    }
    EXPECT_EQ(static_cast<int>(named.size()) + more, spellings) << label;
    // The names listed are the first in byte order, in that order.
    std::string first_ones;
    for (const std::string& name : made) {
      if (first_ones.size() >= list.size()) break;
      first_ones += (first_ones.empty() ? "" : ", ") + name;
    }
    EXPECT_EQ(list, first_ones) << label;
    // Names of 9 bytes, each but the first after ", ", fill the room.
    EXPECT_EQ(more == 0, spellings <= (kCaseListRoom + 2) / 11) << label;
    std::filesystem::current_path(dir_.path());
  }
}

TEST_F(DosNameTest, OnlyPlainNamesOfUnder80BytesAreLookedFor) {
  ::mkdir("sub", 0755);
  Touch("sub/FILE");
  EXPECT_EQ(FindCaseVariants("sub/file").count, 0);
  EXPECT_EQ(FindCaseVariants("./file").count, 0);
  const std::string long_name(90, 'L');
  Touch(long_name);
  EXPECT_EQ(FindCaseVariants(std::string(90, 'l').c_str()).count, 0);
}

// A directory that cannot be opened or read ends the search with nothing
// found, not even what an earlier read found, and says why.
struct FailingDirectory {
  static inline int opens = 0, reads = 0, closes = 0;
  // Reads the entries once, then fails.
  static ssize_t ReadThenFail(int fd, void* buffer, size_t size) {
    if (++reads == 1) return ::getdents64(fd, buffer, size);
    errno = EIO;
    return -1;
  }
  static int FailOpen(const char*, int, mode_t) {
    ++opens;
    errno = EACCES;
    return -1;
  }
  static ssize_t FailRead(int, void*, size_t) {
    ++reads;
    errno = EIO;
    return -1;
  }
  static int CountClose(int fd) {
    ++closes;
    return ::close(fd);
  }
  static void Reset() { opens = reads = closes = 0; }
};
const testing::ResetBeforeEachTest kResetFailingDirectory(FailingDirectory::Reset);

TEST_F(DosNameTest, AnUnreadableDirectoryFindsNothing) {
  FailingDirectory::opens = FailingDirectory::reads = FailingDirectory::closes = 0;
  Touch("FILE");
  FileCalls no_open;
  no_open.open = FailingDirectory::FailOpen;
  SetFileCalls(&no_open);
  CaseVariants found = FindCaseVariants("file");
  EXPECT_EQ(found.count, 0);
  EXPECT_EQ(found.list_errno, EACCES);
  EXPECT_EQ(FailingDirectory::opens, 1);

  FileCalls no_read;
  no_read.getdents64 = FailingDirectory::FailRead;
  no_read.close = FailingDirectory::CountClose;
  SetFileCalls(&no_read);
  found = FindCaseVariants("file");
  EXPECT_EQ(found.count, 0);
  EXPECT_EQ(found.list_errno, EIO);
  EXPECT_EQ(FailingDirectory::reads, 1);
  EXPECT_EQ(FailingDirectory::closes, 1);  // the directory is closed all the same

  FailingDirectory::reads = 0;
  FileCalls second_read_fails;
  second_read_fails.getdents64 = FailingDirectory::ReadThenFail;
  SetFileCalls(&second_read_fails);
  found = FindCaseVariants("file");
  EXPECT_EQ(found.count, 0);
  EXPECT_EQ(found.first[0], 0);
  EXPECT_EQ(found.list_errno, EIO);

  SetFileCalls(nullptr);
  found = FindCaseVariants("file");
  EXPECT_EQ(found.count, 1);
  EXPECT_EQ(found.list_errno, 0);
}

// A current directory that was removed, though a process still stands in
// it, is told apart from one that is there.
TEST_F(DosNameTest, CurrentFolderRemoved) {
  EXPECT_FALSE(CurrentFolderRemoved());
  ::mkdir("gone", 0755);
  ASSERT_EQ(::chdir("gone"), 0);
  ASSERT_EQ(::rmdir("../gone"), 0);
  ::mkdir("../gone", 0755);  // made again under the same name
  EXPECT_TRUE(CurrentFolderRemoved());
  ASSERT_EQ(::chdir(".."), 0);
  EXPECT_FALSE(CurrentFolderRemoved());
}

TEST_F(DosNameTest, DirectoryPartMissing) {
  ::mkdir("sub", 0755);
  Touch("plain");
  struct Case {
    const char* path;
    bool missing;
  } cases[] = {
      {"FILE", false},      {"sub/FILE", false}, {"nodir/FILE", true},
      {"plain/FILE", true},  // a file where the directory should be
      {"/FILE", false},      // the root always exists
      {"sub/nodir/FILE", true},
  };
  for (const Case& c : cases) EXPECT_EQ(DirectoryPartMissing(c.path), c.missing) << c.path;

  // The directory is looked at through the file calls: one that cannot be
  // looked at counts as missing.
  FileCalls calls;
  calls.stat = [](const char*, struct stat*) {
    errno = EIO;
    return -1;
  };
  SetFileCalls(&calls);
  EXPECT_TRUE(DirectoryPartMissing("sub/FILE"));
}

}  // namespace
}  // namespace zymro
