#include "files/text_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/byte_masks.h"
#include "run/run_notes.h"
#include "tests/support/test_support.h"

namespace zymro {
namespace {

using testing::Str;

// The reason noted for the last failure, as "file: cause".
std::string NotedReason() {
  Text file, cause;
  if (!NotedFailure(file, cause)) return "";
  return Str(file) + ": " + Str(cause);
}

// The warnings noted, each as "file: cause".
std::vector<std::string> NotedWarnings() {
  std::vector<std::string> all;
  for (int i = 0; i < WarningCount(); ++i) {
    Text file, cause;
    NotedWarning(i, file, cause);
    all.push_back(Str(file) + ": " + Str(cause));
  }
  return all;
}

// Lets SIGINT in again after a run ended (a test's throw) while an open held it.
void LetSigintIn() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zymro-textfile-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    SetFileCalls(nullptr);
    ClearFailureNote();
    ClearWarnings();
    (void)!std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string Path(const std::string& name) { return dir_ + "/" + name; }
  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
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
      EXPECT_EQ(SkipToNextLine(file), 0);
      lines.push_back(line);
    }
    EXPECT_EQ(CloseFile(file), 0);
    return lines;
  }
  std::string dir_;
};

using Lines = std::vector<std::string>;

TEST_F(TextFileTest, WhereLinesAndTheFileEnd) {
  struct Case {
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
  std::string line(300, 'x');
  EXPECT_EQ(ReadLines(line + "\r\nnext\r\n"), (Lines{std::string(255, 'x'), "next"}));
  EXPECT_EQ(ReadLines(line + "\r\nnext\r\n", true), (Lines{std::string(100, 'x'), "next"}));
}

// Closing an input says what its lines held, once it was read line by line
// or counted (CountLines tallies as the pass will, for a run that ends within
// the count, by blocks or near its limit a line at a time): LF bytes, which
// follow no CR and so end no line, and the lines cut to the capacity they
// were read with, with the bytes cut from them (their line ends not counted).
TEST_F(TextFileTest, ClosingAnInputWarnsOfLfBytesAndCutLines) {
  const std::string no_cr = "no CR line ends; read as one DOS line (convert it with unix2dos)";
  const std::string some_lf =
      "LF line ends without CR; a DOS line ends only at CR (convert it with unix2dos)";
  std::string unix_file;
  for (int i = 1; i <= 20; ++i) unix_file += "line " + std::to_string(i) + " of a file with Unix line ends\n";
  struct Case {
    const char* label;
    std::string bytes;
    int capacity;
    std::vector<std::string> warnings;
  } cases[] = {
      {"dos", "a\r\nb\r\n", 255, {}},
      {"empty", "", 255, {}},
      {"unix", "a\nb\n", 255, {no_cr}},
      {"one CR LF line among LF lines", "a\nb\r\nc\nd\n", 255, {some_lf}},
      {"a stray CR among LF lines", "a\nb\rc\n", 255, {some_lf}},
      {"an LF after a CR LF", "a\r\n\nb\r\n", 255, {some_lf}},
      {"an LF only after Ctrl-Z", "a\r\n\x1A\n", 255, {}},
      {"a line of exactly 255", std::string(255, 'x') + "\r\nb\r\n", 255, {}},
      {"one line cut", std::string(300, 'x') + "\r\nb\r\n", 255,
       {"1 line longer than 255 characters was cut (45 bytes dropped)"}},
      {"one byte cut at the end", std::string(256, 'x'), 255,
       {"1 line longer than 255 characters was cut (1 byte dropped)"}},
      {"two lines cut", std::string(855, 'x') + "\r\n" + std::string(1008, 'y') + "\r", 255,
       {"2 lines longer than 255 characters were cut (1,353 bytes dropped)"}},
      {"cut to 100", std::string(1100, 'x') + "\r\nb\r\n", 100,
       {"1 line longer than 100 characters was cut (1,000 bytes dropped)"}},
      {"a million bytes cut", std::string(1000255, 'x') + "\r\n", 255,
       {"1 line longer than 255 characters was cut (1,000,000 bytes dropped)"}},
      {"an LF in the part cut", std::string(300, 'x') + "\n" + std::string(9, 'x') + "\r\n", 255,
       {some_lf, "1 line longer than 255 characters was cut (55 bytes dropped)"}},
      {"CR LF across a block's edge", std::string(127, 'x') + "\r\nb\r\n", 255, {}},
      {"an LF opening a block after an LF", std::string(126, 'x') + "\r\n\nb\r\n", 255, {some_lf}},
      {"a line cut within a block", "ab\r\n" + std::string(110, 'x') + "\r\nc\r\n", 100,
       {"1 line longer than 100 characters was cut (10 bytes dropped)"}},
      {"a line cut across blocks", std::string(60, 'x') + "\r\n" + std::string(150, 'y') + "\r\n",
       100, {"1 line longer than 100 characters was cut (50 bytes dropped)"}},
      {"a Unix file read as one line", unix_file, 255,
       {no_cr, "1 line longer than 255 characters was cut (" +
                   std::to_string(unix_file.size() - 255) + " bytes dropped)"}},
  };
  for (const Case& c : cases) {
    WriteFile("in", c.bytes);
    std::vector<std::string> expected;
    for (const std::string& w : c.warnings) expected.push_back(Path("in") + ": " + w);
    TextFile file;
    // By blocks, and (far below 129 lines to go) a line at a time.
    for (const std::int64_t limit : {INT64_MAX, std::int64_t{100}}) {
      ClearWarnings();
      ASSERT_EQ(OpenForReading(file, Path("in").c_str()), 0);
      std::int64_t counted = 0;
      bool within = false;
      ASSERT_EQ(CountLines(file, limit, counted, within, c.capacity), 0);
      ASSERT_EQ(CloseFile(file), 0);
      EXPECT_EQ(NotedWarnings(), expected) << c.label << ": counted to " << limit;
    }
    ClearWarnings();
    ASSERT_EQ(OpenForReading(file, Path("in").c_str()), 0);
    unsigned char line[255];
    bool at_end = false;
    while (AtEndOfFile(file, at_end) == 0 && !at_end) {
      int length = 0;
      bool in_rest = false;
      ASSERT_EQ(ReadLine(file, line, c.capacity, length, in_rest), 0);
    }
    ASSERT_EQ(CloseFile(file), 0);
    EXPECT_EQ(NotedWarnings(), expected) << c.label;
  }
  ClearWarnings();
}

TEST_F(TextFileTest, LineEndSplitAcrossBlocks) {
  std::string first(127, 'a');  // the CR is byte 128, its LF byte 129
  EXPECT_EQ(ReadLines(first + "\r\nb\r\n"), (Lines{first, "b"}));
}

TEST_F(TextFileTest, ReopeningStartsOver) {
  WriteFile("in", "one\r\ntwo\r\n");
  TextFile file;
  ASSERT_EQ(OpenForReading(file, Path("in").c_str()), 0);
  ASSERT_EQ(SkipToNextLine(file), 0);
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
  ASSERT_EQ(OpenForReading(file, Path("in").c_str()), 0);
  EXPECT_EQ(WriteString(file, "x"), 105);
  EXPECT_EQ(CloseFile(file), 0);
  ASSERT_EQ(CreateForWriting(file, Path("out").c_str()), 0);
  EXPECT_EQ(AtEndOfFile(file, at_end), 104);
  EXPECT_EQ(CloseFile(file), 0);
}

TEST_F(TextFileTest, AFileOpenForReadingIsNeverEmptiedForWriting) {
  WriteFile("in", "keep me\r\n");
  ASSERT_EQ(::link(Path("in").c_str(), Path("hard").c_str()), 0);
  TextFile in, out;
  ASSERT_EQ(OpenForReading(in, Path("in").c_str()), 0);
  EXPECT_EQ(CreateForWriting(out, Path("hard").c_str()), 5);
  EXPECT_EQ(NotedReason(), Path("hard") + ": is the same file as " + Path("in"));
  EXPECT_EQ(out.mode, TextFile::Mode::kClosed);
  EXPECT_EQ(ReadFile("in"), "keep me\r\n");
  ASSERT_EQ(CloseFile(in), 0);
  // Closed, it is an ordinary file to write again.
  ASSERT_EQ(CreateForWriting(out, Path("hard").c_str()), 0);
  EXPECT_EQ(ReadFile("in"), "");
  EXPECT_EQ(CloseFile(out), 0);
}

// An output's name that is a symbolic link is refused before anything is
// opened through it, wherever it leads: nothing is emptied, and nothing is
// created where a dangling link points.
TEST_F(TextFileTest, AnOutputIsNeverOpenedThroughASymbolicLink) {
  ::mkdir(Path("elsewhere").c_str(), 0755);
  WriteFile("elsewhere/kept", "another folder's file\r\n");
  struct Case {
    const char* target;
  } cases[] = {{"elsewhere/kept"}, {"elsewhere/missing"}, {"/dev/null"}, {"elsewhere"}};
  for (const Case& c : cases) {
    const std::string target = c.target[0] == '/' ? c.target : Path(c.target);
    ::unlink(Path("link").c_str());
    ASSERT_EQ(::symlink(target.c_str(), Path("link").c_str()), 0);
    ClearFailureNote();
    TextFile out;
    EXPECT_EQ(CreateForWriting(out, Path("link").c_str()), 5) << c.target;
    EXPECT_EQ(out.mode, TextFile::Mode::kClosed) << c.target;
    EXPECT_EQ(NotedReason(), Path("link") + ": a symbolic link; not followed") << c.target;
  }
  EXPECT_EQ(ReadFile("elsewhere/kept"), "another folder's file\r\n");
  struct stat info;
  EXPECT_NE(::lstat(Path("elsewhere/missing").c_str(), &info), 0);
  // Inputs may be links.
  ::unlink(Path("link").c_str());
  ASSERT_EQ(::symlink(Path("elsewhere/kept").c_str(), Path("link").c_str()), 0);
  TextFile in;
  EXPECT_EQ(OpenForReading(in, Path("link").c_str()), 0);
  EXPECT_EQ(CloseFile(in), 0);
}

TEST_F(TextFileTest, FullDiskAtTheBlockAndAtClose) {
  TextFile file;
  ASSERT_EQ(CreateForWriting(file, "/dev/full"), 0);
  EXPECT_EQ(WriteString(file, "abc"), 0);
  EXPECT_EQ(CloseFile(file), 101);
  EXPECT_EQ(file.mode, TextFile::Mode::kClosed);

  ASSERT_EQ(CreateForWriting(file, "/dev/full"), 0);
  EXPECT_EQ(WriteString(file, std::string(128, 'a').c_str()), 101);
  CloseFile(file);
}

// Calls that fail on demand: the Nth call of one kind with one errno.
struct Injected {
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
    if (short_write != 0) return ::write(fd, buffer, count / 2);
    return ::write(fd, buffer, count);
  }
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
const testing::ResetBeforeEachTest kResetInjected(Injected::Reset);

TEST_F(TextFileTest, HostErrorsMapToErrorNumbers) {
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
    EXPECT_EQ(OpenForReading(file, Path("in").c_str()), c.reading) << c.host_errno;
    EXPECT_EQ(CreateForWriting(file, Path("out").c_str()), c.creating) << c.host_errno;
  }

  Injected::Reset();
  ASSERT_EQ(OpenForReading(file, Path("in").c_str()), 0);
  Injected::fail_read_errno = EIO;
  bool at_end;
  EXPECT_EQ(AtEndOfFile(file, at_end), 161);
  Injected::fail_read_errno = ENXIO;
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
  Injected::fail_close_errno = EIO;
  EXPECT_EQ(CloseFile(file), 160);
  EXPECT_EQ(file.mode, TextFile::Mode::kClosed);
  Injected::Reset();
}

// A regular output is synced to disk after its last block and before its
// handle is closed; a failed sync fails the close with the number a failed
// write of that errno gets. Inputs and outputs that are no regular file
// (a device) are not synced.
struct SyncRecord {
  static inline std::vector<std::string> calls;
  static inline int fail_errno = 0;
  static ssize_t Write(int fd, const void* buffer, size_t count) {
    calls.push_back("write");
    return ::write(fd, buffer, count);
  }
  static int Close(int fd) {
    calls.push_back("close");
    return ::close(fd);
  }
  static int Fdatasync(int fd) {
    calls.push_back("sync");
    if (fail_errno != 0) {
      errno = fail_errno;
      return -1;
    }
    return ::fdatasync(fd);
  }
};

TEST_F(TextFileTest, AnOutputIsSyncedBeforeItIsClosed) {
  FileCalls calls;
  calls.write = SyncRecord::Write;
  calls.close = SyncRecord::Close;
  calls.fdatasync = SyncRecord::Fdatasync;
  SetFileCalls(&calls);
  struct Case {
    int host_errno;
    int expected;
  } cases[] = {{0, 0}, {EIO, 160}, {ENOSPC, 101}, {EDQUOT, 101}, {EROFS, 150}};
  for (const Case& c : cases) {
    SyncRecord::calls.clear();
    SyncRecord::fail_errno = c.host_errno;
    ClearFailureNote();
    TextFile file;
    ASSERT_EQ(CreateForWriting(file, Path("out").c_str()), 0);
    ASSERT_EQ(WriteString(file, std::string(130, 's').c_str()), 0);
    EXPECT_EQ(CloseFile(file), c.expected) << c.host_errno;
    EXPECT_EQ(file.mode, TextFile::Mode::kClosed);
    EXPECT_EQ(SyncRecord::calls, (std::vector<std::string>{"write", "write", "sync", "close"}))
        << c.host_errno;
    if (c.host_errno != 0) {
      EXPECT_EQ(NotedReason(), Path("out") + ": " + std::strerror(c.host_errno));
    }
  }
  SyncRecord::fail_errno = 0;
  SyncRecord::calls.clear();
  TextFile file;
  ASSERT_EQ(OpenForReading(file, Path("out").c_str()), 0);
  EXPECT_EQ(CloseFile(file), 0);
  ASSERT_EQ(CreateForWriting(file, "/dev/null"), 0);
  ASSERT_EQ(WriteString(file, "x"), 0);
  EXPECT_EQ(CloseFile(file), 0);
  EXPECT_EQ(SyncRecord::calls, (std::vector<std::string>{"close", "write", "close"}));
}

// Emptying an output is its last step before it is open: a failure there
// closes the handle and leaves the file as it was.
struct FailingTruncate {
  static inline int closes = 0;
  static int Ftruncate(int, off_t) {
    errno = EIO;
    return -1;
  }
  static int Close(int fd) {
    ++closes;
    return ::close(fd);
  }
  static void Reset() { closes = 0; }
};
const testing::ResetBeforeEachTest kResetFailingTruncate(FailingTruncate::Reset);

TEST_F(TextFileTest, AnOutputThatCannotBeEmptiedIsNotOpened) {
  WriteFile("out", "old contents");
  FileCalls calls;
  calls.ftruncate = FailingTruncate::Ftruncate;
  calls.close = FailingTruncate::Close;
  SetFileCalls(&calls);
  TextFile file;
  EXPECT_EQ(CreateForWriting(file, Path("out").c_str()), 160);
  EXPECT_EQ(file.mode, TextFile::Mode::kClosed);
  EXPECT_EQ(FailingTruncate::closes, 1);
  EXPECT_EQ(ReadFile("out"), "old contents");
}

// A file in memory read through made-up handles, with reads of at most
// `chunk` bytes, a record of every read and write, and the Nth read or write
// failing on demand.
struct MemoryFile {
  static inline std::string data;
  static inline std::size_t at = 0;
  static inline std::size_t chunk = 128;
  static inline std::vector<std::string> calls;
  static inline int fail_read = 0;   // the Nth read fails; 0: none
  static inline int fail_write = 0;  // the Nth write fails; 0: none
  static inline int reads = 0, writes = 0;
  static inline std::string written;
  static void Reset(const std::string& bytes, std::size_t read_size) {
    data = bytes;
    at = 0;
    chunk = read_size;
    calls.clear();
    fail_read = fail_write = reads = writes = 0;
    written.clear();
  }
  static int Open(const char*, int, mode_t) {
    at = 0;
    return 1000;
  }
  static ssize_t Read(int, void* buffer, size_t count) {
    calls.push_back("read " + std::to_string(count));
    if (++reads == fail_read) {
      errno = EIO;
      return -1;
    }
    std::size_t n = std::min({count, chunk, data.size() - at});
    std::memcpy(buffer, data.data() + at, n);
    at += n;
    return static_cast<ssize_t>(n);
  }
  static ssize_t Write(int, const void* buffer, size_t count) {
    calls.push_back("write " + std::to_string(count));
    if (++writes == fail_write) {
      errno = EIO;
      return -1;
    }
    written.append(static_cast<const char*>(buffer), count);
    return static_cast<ssize_t>(count);
  }
  static int Close(int) { return 0; }
};
const testing::ResetBeforeEachTest kResetMemoryFile([] { MemoryFile::Reset("", 128); });

const FileCalls kMemoryCalls = {MemoryFile::Open, MemoryFile::Read, MemoryFile::Write,
                                MemoryFile::Close};

// What a pass did: its calls, its lines, and where it failed ("" when not).
struct PassRecord {
  std::vector<std::string> calls;
  std::vector<std::string> lines;
  std::string failed_at;
  bool operator==(const PassRecord&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PassRecord& r) {
  out << "failed at '" << r.failed_at << "', " << r.lines.size() << " lines, calls:";
  for (const std::string& call : r.calls) out << " " << call;
  return out;
}

std::string Bytes(const BoundedString<100>& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), static_cast<std::size_t>(s.length()));
}

// A pass made of the line at a time calls: AtEndOfFile, then ReadString and
// SkipToNextLine, or SkipToNextLine alone when counting.
PassRecord ReadByPieces(bool counting, std::int64_t limit) {
  PassRecord r;
  TextFile file;
  EXPECT_EQ(OpenForReading(file, "IN"), 0);
  std::int64_t count = 0;
  for (;;) {
    bool at_end = false;
    if (AtEndOfFile(file, at_end) != 0) {
      r.failed_at = "start";
      break;
    }
    if (at_end || (counting && count == limit)) break;
    ++count;
    BoundedString<100> line;
    if (!counting && ReadString(file, line) != 0) {
      r.failed_at = "bytes";
      break;
    }
    if (SkipToNextLine(file) != 0) {
      r.failed_at = "rest";
      break;
    }
    r.lines.push_back(counting ? "" : Bytes(line));
  }
  r.calls = MemoryFile::calls;
  return r;
}

// The same with CountLines, or ReadLine.
PassRecord ReadByLines(bool counting, std::int64_t limit) {
  PassRecord r;
  TextFile file;
  EXPECT_EQ(OpenForReading(file, "IN"), 0);
  if (counting) {
    std::int64_t count = 0;
    bool within = false;
    if (CountLines(file, limit, count, within) != 0) r.failed_at = within ? "rest" : "start";
    // A line counted is whole only once passed over; a failure in passing
    // over it leaves it out, as the line at a time loop does.
    const std::int64_t whole = r.failed_at == "rest" ? count - 1 : count;
    r.lines.assign(static_cast<std::size_t>(whole), "");
    bool at_end = false;
    if (r.failed_at.empty() && count == limit && AtEndOfFile(file, at_end) != 0)
      r.failed_at = "start";
  } else {
    for (;;) {
      bool at_end = false;
      if (AtEndOfFile(file, at_end) != 0) {
        r.failed_at = "start";
        break;
      }
      if (at_end) break;
      BoundedString<100> line;
      bool in_rest = false;
      if (ReadLine(file, line, in_rest) != 0) {
        r.failed_at = in_rest ? "rest" : "bytes";
        break;
      }
      r.lines.push_back(Bytes(line));
    }
  }
  r.calls = MemoryFile::calls;
  return r;
}

// Every read and every failure of the whole-line calls is the one the piece
// at a time calls make: the same blocks, the same lines, the same call
// failing, for line ends on either side of a block's edge, long lines, a
// Ctrl-Z and reads that return less than asked.
TEST(WholeLines, ReadAndCountExactlyAsPieceByPiece) {
  const std::string block_minus_1(127, 'a'), block_minus_2(126, 'b');
  std::vector<std::string> inputs = {
      "",
      "one\r\ntwo\r\nthree",
      block_minus_1 + "\r\nnext\r\n",          // CR at byte 128, LF at 129
      block_minus_2 + "\r\nnext\r\n",          // CR LF end the block
      block_minus_1 + "\rnext\r",              // CR without LF at the block's end
      std::string(300, 'x') + "\r\nshort\r\n",  // cut, the rest passed over
      std::string(100, 'y') + "\r\n" + std::string(100, 'z') + "\n\n\r\r\r\n",
      "a\r\nb\x1A" "c\r\nd\r\n",
      std::string(130, 'q') + "\x1A" + "after",
      "lf\nonly\nlines\n",
  };
  // Many short lines, so that a count of 150 stops within a block after
  // whole blocks were counted at once; a CR LF split at every block edge.
  std::string many, split;
  for (int i = 0; i < 170; ++i) many += (i % 7 == 0 ? "\r" : "ab\r\n");
  for (int i = 0; i < 4; ++i) split += std::string(i == 0 ? 127 : 126, 's') + "\r\n";
  inputs.push_back(many);
  inputs.push_back(split);
  inputs.push_back(split.substr(1) + "tail");
  // An LF that follows no CR is a line's last byte, and the block's.
  inputs.push_back("ab\r\n" + std::string(123, 'n') + "\n");
  SetFileCalls(&kMemoryCalls);
  for (MaskKernel kernel : {MaskKernel::kPlain, MaskKernel::kSse2, MaskKernel::kAvx2}) {
    UseMaskKernel(kernel);
    for (const std::string& input : inputs) {
      for (std::size_t chunk : {128, 100, 7, 1}) {
        if (chunk == 1 && input.size() > 400) continue;  // a read a byte: the small files suffice
        for (bool counting : {true, false}) {
          for (std::int64_t limit : {std::int64_t{2}, std::int64_t{150}, std::int64_t{1000}}) {
            if (!counting && limit != 1000) continue;
            MemoryFile::Reset(input, chunk);
            const PassRecord good = ReadByPieces(counting, limit);
            const int reads = MemoryFile::reads;
            for (int fail = 0; fail <= reads; ++fail) {
              const std::string label = std::to_string(input.size()) + " bytes, chunk " +
                                        std::to_string(chunk) + (counting ? ", counting" : ", reading") +
                                        ", limit " + std::to_string(limit) + ", failing read " +
                                        std::to_string(fail);
              MemoryFile::Reset(input, chunk);
              MemoryFile::fail_read = fail;
              const PassRecord old_way = ReadByPieces(counting, limit);
              MemoryFile::Reset(input, chunk);
              MemoryFile::fail_read = fail;
              EXPECT_EQ(ReadByLines(counting, limit), old_way) << label;
              if (fail == 0) {
                EXPECT_EQ(old_way, good) << label;
              }
            }
          }
        }
      }
    }
  }
  UseMaskKernel(StartMaskKernel());
  SetFileCalls(nullptr);
}

// The watched reading gives each line as ReadLine gives it, with the
// watched bytes marked where the line holds them (across block edges, after
// the 255-byte cut, after a Ctrl-Z), and tallies the lines alike; under
// each kernel and with short reads.
TEST(WholeLines, WatchedLinesAreReadLinesWithTheirBytesMarked) {
  const ByteSet watched = {{'0', 'T', '\n'}, 3};
  std::string mixed;
  for (int i = 0; i < 60; ++i)
    mixed += std::string(static_cast<std::size_t>(i * 7 % 140), "aT0b"[i % 4]) +
             (i % 5 == 0 ? "\n0\r" : "\r\n");
  const std::vector<std::string> inputs = {
      "", "T0\r\nxx", mixed, std::string(300, '0') + "\r\nT\r\n",
      std::string(127, 'a') + "\rT\r\n", std::string(126, 'T') + "\r\n0\x1A" "0\r\n"};
  SetFileCalls(&kMemoryCalls);
  for (MaskKernel kernel : {MaskKernel::kPlain, MaskKernel::kSse2, MaskKernel::kAvx2}) {
    UseMaskKernel(kernel);
    for (const std::string& input : inputs) {
      for (std::size_t chunk : {128, 100, 7}) {
        const std::string label = std::to_string(input.size()) + " bytes, chunk " +
                                  std::to_string(chunk) + ", kernel " +
                                  std::to_string(static_cast<int>(CurrentMaskKernel()));
        MemoryFile::Reset(input, chunk);
        TextFile plain;
        ASSERT_EQ(OpenForReading(plain, "IN"), 0);
        std::vector<std::string> expected;
        for (bool at_end = false; AtEndOfFile(plain, at_end) == 0 && !at_end;) {
          String255 line;
          bool in_rest = false;
          ASSERT_EQ(ReadLine(plain, line, in_rest), 0) << label;
          expected.emplace_back(reinterpret_cast<const char*>(line.data()),
                                static_cast<std::size_t>(line.length()));
        }
        const std::vector<std::string> calls = MemoryFile::calls;
        MemoryFile::Reset(input, chunk);
        TextFile file;
        ASSERT_EQ(OpenForReading(file, "IN"), 0);
        WatchBytes(file, watched);
        std::vector<std::string> got;
        for (;;) {
          String255 spare;
          WatchedLine line;
          ASSERT_EQ(ReadWatchedLine(file, spare, line), 0) << label;
          if (line.at_end) break;
          got.emplace_back(reinterpret_cast<const char*>(line.bytes.data()),
                           static_cast<std::size_t>(line.bytes.length()));
          const LineMask marks = LineMaskOf(line.bytes.data(), line.bytes.length(), watched);
          for (int w = 0; w < 4; ++w)
            ASSERT_EQ(line.watched.word[w], marks.word[w]) << label << ", line " << got.size();
        }
        EXPECT_EQ(got, expected) << label;
        EXPECT_EQ(MemoryFile::calls, calls) << label;
        EXPECT_EQ(file.lines_read, plain.lines_read) << label;
        EXPECT_EQ(file.lf_in_line, plain.lf_in_line) << label;
        EXPECT_EQ(file.lines_cut, plain.lines_cut) << label;
        EXPECT_EQ(file.bytes_dropped, plain.bytes_dropped) << label;
        EXPECT_EQ(file.line_ended_at_cr, plain.line_ended_at_cr) << label;
        ASSERT_EQ(CloseFile(plain), 0);
        ASSERT_EQ(CloseFile(file), 0);
      }
    }
  }
  UseMaskKernel(StartMaskKernel());
  SetFileCalls(nullptr);
}

TEST(WholeLines, WriteExactlyAsPieceByPiece) {
  // Line lengths that put the line end on every side of a block's edge.
  const std::vector<int> lengths = {0, 5, 120, 126, 127, 1, 128, 254, 255, 3, 0, 125, 126};
  SetFileCalls(&kMemoryCalls);
  MemoryFile::Reset("", 128);
  {
    TextFile out;
    ASSERT_EQ(CreateForWriting(out, "OUT"), 0);
    for (int length : lengths) {
      ASSERT_EQ(WriteString(out, String255(std::string(length, 'w').c_str())), 0);
      ASSERT_EQ(EndLine(out), 0);
    }
    ASSERT_EQ(CloseFile(out), 0);
  }
  const std::vector<std::string> good_calls = MemoryFile::calls;
  const std::string good_bytes = MemoryFile::written;
  for (int fail = 0; fail <= static_cast<int>(good_calls.size()); ++fail) {
    std::string failed_old, failed_new;
    std::vector<std::string> calls_old;
    for (bool whole : {false, true}) {
      MemoryFile::Reset("", 128);
      MemoryFile::fail_write = fail;
      TextFile out;
      ASSERT_EQ(CreateForWriting(out, "OUT"), 0);
      std::string failed;
      for (std::size_t i = 0; i < lengths.size() && failed.empty(); ++i) {
        const String255 line(std::string(lengths[i], 'w').c_str());
        if (whole) {
          bool in_line_end = false;
          if (WriteLine(out, line, in_line_end) != 0)
            failed = std::to_string(i) + (in_line_end ? " end" : " text");
        } else if (WriteString(out, line) != 0) {
          failed = std::to_string(i) + " text";
        } else if (EndLine(out) != 0) {
          failed = std::to_string(i) + " end";
        }
      }
      if (failed.empty() && CloseFile(out) != 0) failed = "close";
      if (whole) {
        EXPECT_EQ(failed, failed_old) << "failing write " << fail;
        EXPECT_EQ(MemoryFile::calls, calls_old) << "failing write " << fail;
      } else {
        failed_old = failed;
        calls_old = MemoryFile::calls;
      }
      if (fail == 0) {
        EXPECT_EQ(MemoryFile::written, good_bytes);
      }
    }
  }
  SetFileCalls(nullptr);
}

int g_break_checks = 0;
bool g_break_pressed = false;
struct RunEnded {};
void CountBreakChecks() {
  ++g_break_checks;
  if (g_break_pressed) throw RunEnded{};
}

int g_interruptions = 0;
ssize_t InterruptedRead(int fd, void* buffer, size_t count) {
  if (g_interruptions > 0) {
    --g_interruptions;
    errno = EINTR;
    return -1;
  }
  return ::read(fd, buffer, count);
}
const testing::ResetBeforeEachTest kResetBreakStubs([] {
  g_break_checks = g_interruptions = 0;
  g_break_pressed = false;
});

TEST_F(TextFileTest, TheBreakIsLookedForAfterEveryBlockAndEveryInterruption) {
  WriteFile("in", std::string(1000, 'n'));  // 8 blocks and the end
  testing::TestRun run;
  run.SetBreakFunction(CountBreakChecks);
  g_break_checks = 0;
  g_break_pressed = false;
  TextFile file;
  ASSERT_EQ(OpenForReading(file, Path("in").c_str()), 0);
  EXPECT_EQ(g_break_checks, 1);  // before the open, which may block
  g_break_checks = 0;
  EXPECT_EQ(SkipToNextLine(file), 0);
  EXPECT_EQ(g_break_checks, 9);

  // An interrupted read is tried again while the check returns ...
  FileCalls calls;
  calls.read = InterruptedRead;
  SetFileCalls(&calls);
  g_interruptions = 2;
  ASSERT_EQ(OpenForReading(file, Path("in").c_str()), 0);
  g_break_checks = 0;
  String255 line;
  EXPECT_EQ(ReadString(file, line), 0);
  EXPECT_EQ(line.length(), 255);
  EXPECT_EQ(g_break_checks, 2 + 2);  // two interruptions, two blocks

  // ... and not once the break key has come: the check ends the run.
  g_interruptions = 1;
  g_break_pressed = true;
  EXPECT_THROW(SkipToNextLine(file), RunEnded);
  EXPECT_EQ(g_interruptions, 0);
  TextFile other;
  EXPECT_THROW(OpenForReading(other, Path("in").c_str()), RunEnded);
  LetSigintIn();
  EXPECT_EQ(other.mode, TextFile::Mode::kClosed);
  run.SetBreakFunction(nullptr);
  SetFileCalls(nullptr);
  g_break_pressed = false;
  EXPECT_EQ(CloseFile(file), 0);
}

// A break whose signal comes after the last look for it and just before the
// open of a FIFO that nobody is at the other end of (the open below raises
// it right before it is made) ends the open's wait at once, for an input and
// for an output. Should the wait miss it, someone comes to the other end
// after a while, and the open returns instead.
volatile sig_atomic_t g_break_signal = 0;
void OnBreakSignal(int) { g_break_signal = 1; }
void EndOnBreakSignal() {
  if (g_break_signal) throw RunEnded{};
}
int OpenAfterBreak(const char* path, int flags, mode_t mode) {
  ::raise(SIGINT);
  return ::open(path, flags, mode);
}

TEST_F(TextFileTest, ABreakJustBeforeTheOpenOfAFifoEndsItsWait) {
  struct sigaction action = {}, previous;
  action.sa_handler = OnBreakSignal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGINT, &action, &previous), 0);
  FileCalls calls;
  calls.open = OpenAfterBreak;
  for (bool reading : {true, false}) {
    const std::string fifo = Path(reading ? "in.fifo" : "out.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::thread other_end([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      int fd = ::open(fifo.c_str(), (reading ? O_WRONLY : O_RDONLY) | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    });
    g_break_signal = 0;
    testing::TestRun run;
    run.SetBreakFunction(EndOnBreakSignal);
    SetFileCalls(&calls);
    TextFile file;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(reading ? OpenForReading(file, fifo.c_str()) : CreateForWriting(file, fifo.c_str()),
                 RunEnded)
        << (reading ? "input" : "output");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(400)) << (reading ? "input" : "output");
    SetFileCalls(nullptr);
    LetSigintIn();
    other_end.join();
  }
  sigaction(SIGINT, &previous, nullptr);
}

TEST_F(TextFileTest, AnOutputLockedByAnotherProcessIsRefused) {
  WriteFile("out", "the other run's output");
  int holder[2];
  ASSERT_EQ(::pipe(holder), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    // Another process locks the file as a run does, and holds it.
    int fd = ::open(Path("out").c_str(), O_WRONLY);
    struct flock region = {};
    region.l_type = F_WRLCK;
    if (fd < 0 || ::fcntl(fd, F_SETLK, &region) != 0) ::_exit(1);
    char byte = 1;
    (void)!::write(holder[1], &byte, 1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(holder[0], &byte, 1), 1);
  TextFile file;
  EXPECT_EQ(CreateForWriting(file, Path("out").c_str()), 5);
  EXPECT_EQ(file.mode, TextFile::Mode::kClosed);
  EXPECT_EQ(ReadFile("out"), "the other run's output");
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ASSERT_EQ(CreateForWriting(file, Path("out").c_str()), 0);
  EXPECT_EQ(ReadFile("out"), "");
  EXPECT_EQ(CloseFile(file), 0);
  ::close(holder[0]);
  ::close(holder[1]);
}

TEST_F(TextFileTest, ClosingAnOutputWhoseNameWasRemovedSaysItIsLost) {
  TextFile file;
  ASSERT_EQ(CreateForWriting(file, Path("out").c_str()), 0);
  ASSERT_EQ(WriteString(file, "kept"), 0);
  ASSERT_EQ(::rename(Path("out").c_str(), Path("moved").c_str()), 0);
  EXPECT_EQ(CloseFile(file), kOutputLost);
  EXPECT_EQ(ReadFile("moved"), "kept");
  ASSERT_EQ(CreateForWriting(file, Path("out").c_str()), 0);
  EXPECT_EQ(CloseFile(file), 0);
}

}  // namespace
}  // namespace zymro
