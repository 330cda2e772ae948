/*
 * Exercises the text file calls on real files in a fresh temporary directory for each test. Inputs
 * are written and outputs inspected through ordinary C++ streams, so the calls are checked against
 * the bytes actually on disk. Errors the host can really produce come first; the last test passes
 * a table of substitute system calls to SetFileCalls to force the others. That table and its
 * switches are shared by the whole process, so they have to be put back after use.
 */
#include "shared/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zymro {
namespace {

class TextFileTest : public ::testing::Test {
 protected:
  // mkdtemp writes the chosen name over the X's, so the pattern is a writable array and is copied
  // to dir_ only afterwards.
  void SetUp() override {
    char pattern[] = "/tmp/zymro-textfile-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Runs even when an ASSERT left the test early, so substitute calls do not reach the next
    // test.
    SetFileCalls(nullptr);
    (void)!std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string Path(const std::string& name) { return dir_ + "/" + name; }
  void WriteFile(const std::string& name, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are in the file on
    // return; binary mode keeps CR and LF as given.
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  // Sees only what has reached the file: bytes still waiting in a TextFile's buffer do not show.
  std::string ReadFile(const std::string& name) {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // Every line of a file as the programs' read loop sees it.
  std::vector<std::string> ReadLines(const std::string& bytes, int capacity_100 = false) {
    WriteFile("in", bytes);
    TextFile file;
    EXPECT_EQ(OpenForReading(file, Path("in").c_str()), 0);
    std::vector<std::string> lines;
    bool at_end = false;
    for (;;) {
      // The end is tested before each line, so an empty file gives no lines while a lone CR LF
      // gives one empty line.
      EXPECT_EQ(AtEndOfFile(file, at_end), 0);
      if (at_end) break;
      std::string line;
      if (capacity_100) {
        BoundedString<100> s;
        EXPECT_EQ(ReadString(file, s), 0);
        line.assign(reinterpret_cast<const char*>(s.data()), s.length());
      } else {
        String255 s;
        EXPECT_EQ(ReadString(file, s), 0);
        line.assign(reinterpret_cast<const char*>(s.data()), s.length());
      }
      // ReadString stops at the line end or at its capacity; this passes over whatever is left,
      // line end included, so that the next read starts on a new line.
      EXPECT_EQ(SkipToNextLine(file), 0);
      lines.push_back(line);
    }
    EXPECT_EQ(CloseFile(file), 0);
    return lines;
  }
  std::string dir_;
};

using Lines = std::vector<std::string>;

TEST_F(TextFileTest, ReadingRules) {
  struct Case {
    // The literals are split after \x1A because a following c or a is a hex digit and would be
    // taken into the escape.
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"\r\n", {""}},
      {"a\rb\r", {"a", "b"}},
      {"a\nb\nc", {"a\nb\nc"}},
      {"a\n\r\nb", {"a\n", "b"}},
      {"a\r\nb\x1A" "c\r\nd", {"a", "b"}},
      {"\x1A" "abc", {}},
      {"a\r\n\x1A\r\n", {"a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadLines(c.bytes), c.lines) << c.bytes;
}

TEST_F(TextFileTest, LongLinesAreCutAndTheRestSkipped) {
  // 300 bytes span three blocks, so passing over the 45 or 200 bytes cut off also has to read on
  // into a new block.
  std::string line(300, 'x');
  EXPECT_EQ(ReadLines(line + "\r\nnext\r\n"), (Lines{std::string(255, 'x'), "next"}));
  EXPECT_EQ(ReadLines(line + "\r\nnext\r\n", true), (Lines{std::string(100, 'x'), "next"}));
}

TEST_F(TextFileTest, LineEndSplitAcrossBlocks) {
  std::string first(127, 'a');  // the CR is byte 128, its LF byte 129
  // If the LF opening the second block were not tied to the CR before it, the second line would
  // come out as LF and b.
  EXPECT_EQ(ReadLines(first + "\r\nb\r\n"), (Lines{first, "b"}));
}

TEST_F(TextFileTest, ReopeningStartsOver) {
  WriteFile("in", "one\r\ntwo\r\n");
  TextFile file;
  ASSERT_EQ(OpenForReading(file, Path("in").c_str()), 0);
  ASSERT_EQ(SkipToNextLine(file), 0);
  // Opened again without a close: the first block already holds both lines, so getting "one" shows
  // that the old buffer and position were dropped.
  ASSERT_EQ(OpenForReading(file, Path("in").c_str()), 0);
  String255 line;
  ASSERT_EQ(ReadString(file, line), 0);
  EXPECT_TRUE(line == "one");
  EXPECT_EQ(CloseFile(file), 0);
}

TEST_F(TextFileTest, WritingInWholeBlocks) {
  TextFile file;
  ASSERT_EQ(CreateForWriting(file, Path("out").c_str()), 0);
  ASSERT_EQ(WriteString(file, "short"), 0);
  ASSERT_EQ(EndLine(file), 0);
  EXPECT_EQ(ReadFile("out"), "");  // under 128 bytes: nothing on disk yet
  std::string block(130, 'z');
  ASSERT_EQ(WriteString(file, block.c_str()), 0);
  // 7 bytes were waiting, so 121 of the 130 complete the block; the other 9 and the line end, 11
  // bytes, go out at the close.
  EXPECT_EQ(ReadFile("out").size(), 128u);
  ASSERT_EQ(EndLine(file), 0);
  ASSERT_EQ(CloseFile(file), 0);
  EXPECT_EQ(ReadFile("out"), "short\r\n" + block + "\r\n");
}

TEST_F(TextFileTest, CreateEmptiesAnExistingFile) {
  WriteFile("out", "old contents");
  TextFile file;
  ASSERT_EQ(CreateForWriting(file, Path("out").c_str()), 0);
  EXPECT_EQ(ReadFile("out"), "");
  EXPECT_EQ(CloseFile(file), 0);
}

TEST_F(TextFileTest, ErrorNumbersOfRealSituations) {
  TextFile file;
  EXPECT_EQ(OpenForReading(file, Path("missing").c_str()), 2);
  EXPECT_EQ(file.mode, TextFile::Mode::kClosed);
  // The host reports ENOENT here as it does for the missing file above, yet the numbers differ: 3
  // when the directory is missing, 2 when only the file is.
  EXPECT_EQ(OpenForReading(file, Path("nodir/file").c_str()), 3);
  EXPECT_EQ(CreateForWriting(file, Path("nodir/file").c_str()), 3);
  ::mkdir(Path("sub").c_str(), 0755);
  EXPECT_EQ(OpenForReading(file, Path("sub").c_str()), 5);
  EXPECT_EQ(CreateForWriting(file, Path("sub").c_str()), 5);
  EXPECT_EQ(file.mode, TextFile::Mode::kClosed);
  EXPECT_EQ(CloseFile(file), 103);
  bool at_end;
  EXPECT_EQ(AtEndOfFile(file, at_end), 104);
  String255 line;
  EXPECT_EQ(ReadString(file, line), 104);
  EXPECT_EQ(SkipToNextLine(file), 104);
  EXPECT_EQ(WriteString(file, "x"), 105);
  EXPECT_EQ(EndLine(file), 105);

  WriteFile("in", "x\r\n");
  // Using a file in the wrong direction gives an error but leaves it open, so the closes below
  // still succeed.
  ASSERT_EQ(OpenForReading(file, Path("in").c_str()), 0);
  EXPECT_EQ(WriteString(file, "x"), 105);
  EXPECT_EQ(CloseFile(file), 0);
  ASSERT_EQ(CreateForWriting(file, Path("out").c_str()), 0);
  EXPECT_EQ(AtEndOfFile(file, at_end), 104);
  EXPECT_EQ(CloseFile(file), 0);
}

TEST_F(TextFileTest, AFileOpenForReadingIsNeverEmptiedForWriting) {
  WriteFile("in", "keep me\r\n");
  ASSERT_EQ(::symlink(Path("in").c_str(), Path("link").c_str()), 0);
  // A hard link has no target to resolve, so only device and inode show that it is the same file.
  ASSERT_EQ(::link(Path("in").c_str(), Path("hard").c_str()), 0);
  TextFile in, out;
  ASSERT_EQ(OpenForReading(in, Path("in").c_str()), 0);
  EXPECT_EQ(CreateForWriting(out, Path("link").c_str()), 5);
  EXPECT_EQ(CreateForWriting(out, Path("hard").c_str()), 5);
  EXPECT_EQ(out.mode, TextFile::Mode::kClosed);
  // The refusal has to come before the file is emptied, not just be reported.
  EXPECT_EQ(ReadFile("in"), "keep me\r\n");
  ASSERT_EQ(CloseFile(in), 0);
  // Closed, it is an ordinary file to write again.
  ASSERT_EQ(CreateForWriting(out, Path("link").c_str()), 0);
  EXPECT_EQ(ReadFile("in"), "");
  EXPECT_EQ(CloseFile(out), 0);
}

TEST_F(TextFileTest, FullDiskAtTheBlockAndAtClose) {
  TextFile file;
  // This Linux device opens normally and fails every write with ENOSPC.
  ASSERT_EQ(CreateForWriting(file, "/dev/full"), 0);
  EXPECT_EQ(WriteString(file, "abc"), 0);
  EXPECT_EQ(CloseFile(file), 101);
  EXPECT_EQ(file.mode, TextFile::Mode::kClosed);

  ASSERT_EQ(CreateForWriting(file, "/dev/full"), 0);
  // Exactly 128 bytes: the block is written as soon as it is full, so the error comes from
  // WriteString and not from the close.
  EXPECT_EQ(WriteString(file, std::string(128, 'a').c_str()), 101);
  CloseFile(file);
}

// Calls that fail on demand: the Nth call of one kind with one errno.
struct Injected {
  // While a switch is nonzero, every call of its kind fails with that errno, until Reset. They are
  // static because FileCalls holds plain function pointers, which carry no object.
  static inline int fail_open_errno = 0;
  static inline int fail_read_errno = 0;
  static inline int fail_write_errno = 0;
  static inline int short_write = 0;
  static inline int fail_close_errno = 0;
  static int Open(const char* path, int flags, mode_t mode) {
    if (fail_open_errno != 0) {
      errno = fail_open_errno;
      return -1;
    }
    return ::open(path, flags, mode);
  }
  static ssize_t Read(int fd, void* buffer, size_t count) {
    if (fail_read_errno != 0) {
      errno = fail_read_errno;
      return -1;
    }
    return ::read(fd, buffer, count);
  }
  static ssize_t Write(int fd, const void* buffer, size_t count) {
    if (fail_write_errno != 0) {
      errno = fail_write_errno;
      return -1;
    }
    // Really stores half and reports that count, so a 128-byte block returns 64 with no errno set.
    if (short_write != 0) return ::write(fd, buffer, count / 2);
    return ::write(fd, buffer, count);
  }
  // The descriptor is closed even when failure is reported, so none is left open.
  static int Close(int fd) {
    ::close(fd);
    if (fail_close_errno != 0) {
      errno = fail_close_errno;
      return -1;
    }
    return 0;
  }
  static void Reset() { fail_open_errno = fail_read_errno = fail_write_errno = short_write = fail_close_errno = 0; }
};

TEST_F(TextFileTest, HostErrorsMapToErrorNumbers) {
  // The members follow the order of FileCalls; fstat and stat stay null and are the real ones,
  // while the null lock simply succeeds.
  static const FileCalls kInjected = {Injected::Open, Injected::Read, Injected::Write, Injected::Close};
  SetFileCalls(&kInjected);
  WriteFile("in", "data\r\n");
  TextFile file;
  struct OpenCase {
    int host_errno;
    int reading, creating;
  } open_cases[] = {
      {EACCES, 5, 5}, {EPERM, 5, 5}, {EMFILE, 4, 4}, {ENFILE, 4, 4}, {ENOTDIR, 3, 3},
      {ENOENT, 2, 3}, {EROFS, 150, 150}, {EIO, 160, 160}, {EINVAL, 162, 162},
  };
  for (const OpenCase& c : open_cases) {
    Injected::Reset();
    Injected::fail_open_errno = c.host_errno;
    // For ENOENT the directory does exist, hence 2; creating gives 3 for the same errno.
    EXPECT_EQ(OpenForReading(file, Path("in").c_str()), c.reading) << c.host_errno;
    EXPECT_EQ(CreateForWriting(file, Path("out").c_str()), c.creating) << c.host_errno;
  }

  Injected::Reset();
  ASSERT_EQ(OpenForReading(file, Path("in").c_str()), 0);
  Injected::fail_read_errno = EIO;
  bool at_end;
  EXPECT_EQ(AtEndOfFile(file, at_end), 161);
  Injected::fail_read_errno = ENXIO;
  // The failed read left the file open, and the new number shows that the read is tried again.
  EXPECT_EQ(SkipToNextLine(file), 152);
  Injected::Reset();
  EXPECT_EQ(CloseFile(file), 0);

  struct WriteCase {
    int host_errno;
    int expected;
  } write_cases[] = {{ENOSPC, 101}, {EDQUOT, 101}, {EFBIG, 101}, {EIO, 160}, {EBADF, 162}};
  for (const WriteCase& c : write_cases) {
    Injected::Reset();
    ASSERT_EQ(CreateForWriting(file, Path("out").c_str()), 0);
    ASSERT_EQ(WriteString(file, "abc"), 0);
    // Set only after WriteString has buffered its three bytes, so the failure strikes in
    // CloseFile.
    Injected::fail_write_errno = c.host_errno;
    EXPECT_EQ(CloseFile(file), c.expected) << c.host_errno;
    EXPECT_EQ(file.mode, TextFile::Mode::kClosed);
  }

  Injected::Reset();
  ASSERT_EQ(CreateForWriting(file, Path("out").c_str()), 0);
  Injected::short_write = 1;
  EXPECT_EQ(WriteString(file, std::string(200, 'a').c_str()), 101);
  Injected::Reset();
  CloseFile(file);

  ASSERT_EQ(CreateForWriting(file, Path("out").c_str()), 0);
  // Nothing was written to this file, so the 160 can come only from the close itself.
  Injected::fail_close_errno = EIO;
  EXPECT_EQ(CloseFile(file), 160);
  EXPECT_EQ(file.mode, TextFile::Mode::kClosed);
  Injected::Reset();
}

}  // namespace
}  // namespace zymro
