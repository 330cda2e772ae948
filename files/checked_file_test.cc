#include "files/checked_file.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/test_support.h"

namespace zymro {
namespace {

using testing::RunEnded;

// Reads and opens that count themselves, the Nth read failing with EIO.
struct CountedCalls {
  // Static because Read and Open are handed over without an object. A fail_read of 0 fails
  // nothing, since reads is at least 1 when the two are compared.
  static inline int reads = 0, opens = 0, fail_read = 0;
  static ssize_t Read(int fd, void* buffer, size_t count) {
    if (++reads == fail_read) {
      errno = EIO;
      return -1;
    }
    return ::read(fd, buffer, count);
  }
  static int Open(const char* path, int flags, mode_t mode) {
    ++opens;
    return ::open(path, flags, mode);
  }
  static void Reset() { reads = opens = fail_read = 0; }
};
const testing::ResetBeforeEachTest kResetCountedCalls(CountedCalls::Reset);

// How a call that may end the run came out: the exit code (-1 when the run
// went on) and what it wrote on standard output and standard error.
struct Outcome {
  int code = -1;
  std::string out, err;
};

// Reads to the end of the pipe, which comes only when every descriptor of its write end is closed;
// until then read would wait.
std::string Drain(int fd) {
  std::string all;
  char chunk[256];
  ssize_t n;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0) all.append(chunk, static_cast<std::size_t>(n));
  ::close(fd);
  return all;
}

class CheckedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/zymro-checked-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    SetProgramName("prog");
    ClearFailureNote();
    ClearWarnings();
    // Static so that the table outlives SetUp: the pointer has to stay valid until TearDown
    // replaces it.
    static const FileCalls kCalls = {CountedCalls::Open, CountedCalls::Read};
    SetFileCalls(&kCalls);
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
  // Runs the call with standard output and error caught.
  template <class Call>
  Outcome Run(Call call) {
    // Text still buffered from before the call would otherwise land in the pipe and be taken for
    // the call's own.
    std::fflush(stdout);
    // The pipes are read only after the call, so what it writes must fit in them, or the write
    // would block.
    int out[2], err[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    const int saved_out = ::dup(STDOUT_FILENO), saved_err = ::dup(STDERR_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    Outcome o;
    // The end of a run arrives here as an exception, which skips the rest of the call; without
    // one, code keeps its -1.
    try {
      call();
    } catch (const RunEnded& e) {
      o.code = e.code;
    }
    ::dup2(saved_out, STDOUT_FILENO);
    ::dup2(saved_err, STDERR_FILENO);
    ::close(saved_out);
    ::close(saved_err);
    ::close(out[1]);
    ::close(err[1]);
    // Restoring the two descriptors and closing the pipes' write ends had to come first, or Drain
    // would never see the end.
    o.out = Drain(out[0]);
    o.err = Drain(err[0]);
    return o;
  }
  testing::TestRun run_;
  std::string dir_;
};

// The sites differ only in their second number, so the report line alone shows which place a
// failure was put down to.
constexpr CallSite kStart{0x1111, 0x0001};
constexpr CallSite kRest{0x1111, 0x0002};
constexpr CallSite kReopen{0x1111, 0x0003};

TEST_F(CheckedFileTest, AnErrorEndsTheRunWithItsNumberAndSite) {
  EXPECT_EQ(Run([] { CheckFile(0, kStart); }).code, -1);
  // The error number serves as the exit code too, and both halves of the site are printed as four
  // hexadecimal digits.
  Outcome o = Run([] { CheckFile(kDiskFull, CallSite{0x0ABC, 0x00F0}); });
  EXPECT_EQ(o.code, 101);
  EXPECT_EQ(o.out, "Runtime error 101 at 0ABC:00F0.\r\n");
  // A lost output is said without a report line.
  NoteFailure("OUT", "removed or renamed during the run; the output is lost");
  o = Run([] { CheckFile(kOutputLost, kStart); });
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "prog: OUT: removed or renamed during the run; the output is lost\n");
}

TEST_F(CheckedFileTest, OpenCreateAndCloseReportAtTheirSites) {
  TextFile file;
  const std::string missing = Path("missing");
  Outcome o = Run([&] { CheckedOpenForReading(file, missing.c_str(), CallSite{1, 2}); });
  EXPECT_EQ(o.code, kFileNotFound);
  EXPECT_EQ(o.out, "Runtime error 002 at 0001:0002.\r\n");
  EXPECT_EQ(o.err, "prog: " + missing + ": No such file or directory\n");
  const std::string nowhere = Path("no/dir");
  // Here the directory is missing and not just the file, which gives 3 where the open above gave
  // 2.
  o = Run([&] { CheckedCreateForWriting(file, nowhere.c_str(), CallSite{3, 4}); });
  EXPECT_EQ(o.out, "Runtime error 003 at 0003:0004.\r\n");
  // Neither call above left the file open, so closing it is itself an error, 103.
  o = Run([&] { CheckedClose(file, CallSite{5, 6}); });
  EXPECT_EQ(o.out, "Runtime error 103 at 0005:0006.\r\n");

  const std::string out = Path("out");
  o = Run([&] {
    CheckedCreateForWriting(file, out.c_str(), kStart);
    CheckedWriteLine(file, "line", kStart, kRest);
    CheckedClose(file, kStart);
  });
  EXPECT_EQ(o.code, -1);
  std::ifstream written(out, std::ios::binary);
  // Only the text was passed in; the CR and LF come from WriteLine.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "line\r\n");
}

// A failed read is reported where the line-at-a-time calls would have met
// it: at the start of a line, or while passing over its rest.
TEST_F(CheckedFileTest, AFailedReadIsReportedAtTheStartOrInTheRestOfALine) {
  // The second block is read within the long line, past the 100 bytes kept.
  const std::string long_line(200, 'x');
  WriteFile("in", "one\r\n" + long_line + "\r\n");
  const std::string in = Path("in");
  // The file has 5 + 200 + 2 = 207 bytes, taken in by two reads. The third meets the end after the
  // last line end, which counts as the start of a line.
  struct Case {
    const char* what;
    int failing_read;
    CallSite expected;
  } cases[] = {{"first block", 1, kStart}, {"second block", 2, kRest}, {"the end", 3, kStart}};
  for (const Case& c : cases) {
    // Counting and reading line by line must put the same failure at the same site.
    for (bool counting : {true, false}) {
      TextFile file;
      CheckedOpenForReading(file, in.c_str(), kReopen);
      CountedCalls::reads = 0;
      CountedCalls::fail_read = c.failing_read;
      Outcome o = Run([&] {
        if (counting) {
          CheckedCountLines(file, INT64_MAX, kStart, kRest);
        } else {
          BoundedString<100> line;
          while (!CheckedAtEnd(file, kStart)) CheckedReadLine(file, line, kStart, kRest);
        }
      });
      char expected[40];
      // FormatRunTimeError fills the buffer and returns the length as the arguments are evaluated,
      // so the text is there before the string copies it.
      EXPECT_EQ(o.out, std::string(expected, static_cast<std::size_t>(FormatRunTimeError(
                                                  kDeviceReadFault, c.expected, expected))))
          << c.what << (counting ? ", counting" : ", reading");
      CountedCalls::fail_read = 0;
      CloseFile(file);
    }
  }
}

// A pass's loop: every line in order, then false; a failed read is reported
// at read, at rest within a line, or at at_end in the end-of-file test.
TEST_F(CheckedFileTest, NextLineGivesEachLineThenTheEnd) {
  const std::string long_line(200, 'x');
  WriteFile("in", "one\r\n" + long_line + "\r\nthree");
  const std::string in = Path("in");
  constexpr CallSite kAtEnd{0x1111, 0x0004};
  // The end-of-file test makes the first read, so its failure goes to kAtEnd. The second falls in
  // the part of the long line beyond 100 bytes. The third comes while reading the last line, which
  // has no line end, so ReadLine looks for more bytes and fails at kStart.
  struct Case {
    int failing_read;  // 0: none
    const char* out;
  } cases[] = {{0, ""},
               {1, "Runtime error 161 at 1111:0004.\r\n"},
               {2, "Runtime error 161 at 1111:0002.\r\n"},
               {3, "Runtime error 161 at 1111:0001.\r\n"}};
  for (const Case& c : cases) {
    TextFile file;
    CheckedOpenForReading(file, in.c_str(), kReopen);
    CountedCalls::reads = 0;
    CountedCalls::fail_read = c.failing_read;
    std::string lines;
    Outcome o = Run([&] {
      BoundedString<100> line;
      while (CheckedNextLine(file, line, kAtEnd, kStart, kRest))
        lines += std::string(reinterpret_cast<const char*>(line.data()),
                             static_cast<std::size_t>(line.length())) + "|";
    });
    EXPECT_EQ(o.out, c.out) << c.failing_read;
    // A failing pass stops partway, so only the whole one has a fixed result: the long line cut to
    // 100 bytes, and the last line given even without a line end.
    if (c.failing_read == 0) {
      EXPECT_EQ(lines, "one|" + std::string(100, 'x') + "|three|");
    }
    CountedCalls::fail_read = 0;
    CloseFile(file);
  }
}

TEST_F(CheckedFileTest, CountAndReopenStartsTheFileOverOrStopsPastTheLimit) {
  WriteFile("in", "one\r\ntwo\r\nthree\r\n");
  const std::string in = Path("in");
  struct Case {
    std::int64_t limit;
    std::int64_t count;
    bool reopened;
  } cases[] = {{INT64_MAX, 3, true}, {4, 3, true}, {3, 3, true}, {2, 3, false}, {1, 2, false}};
  for (const Case& c : cases) {
    TextFile file;
    CheckedOpenForReading(file, in.c_str(), kReopen);
    CountedCalls::opens = 0;
    EXPECT_EQ(CheckedCountAndReopen(file, in.c_str(), c.limit, kStart, kRest, kReopen, 255), c.count)
        << c.limit;
    EXPECT_EQ(CountedCalls::opens, c.reopened ? 1 : 0) << c.limit;
    String255 line;
    CheckedReadLine(file, line, kStart, kRest);
    // Reopened, the file starts over; past the limit it stands where the
    // count stopped.
    EXPECT_TRUE(line == (c.reopened ? "one" : c.limit == 2 ? "three" : "two")) << c.limit;
    CloseFile(file);
  }
}

TEST_F(CheckedFileTest, CountAndReopenReportsEachStepAtItsSite) {
  WriteFile("in", "one\r\ntwo\r\n");
  const std::string in = Path("in");
  TextFile file;
  CheckedOpenForReading(file, in.c_str(), kReopen);
  // The read that tests for a line past the limit.
  CountedCalls::reads = 0;
  CountedCalls::fail_read = 1;
  Outcome o = Run([&] { CheckedCountAndReopen(file, in.c_str(), 0, kStart, kRest, kReopen, 255); });
  EXPECT_EQ(o.out, "Runtime error 161 at 1111:0001.\r\n");
  CountedCalls::fail_read = 0;

  // The reopen, once the name leads nowhere.
  CheckedOpenForReading(file, in.c_str(), kReopen);
  ASSERT_EQ(::rename(in.c_str(), Path("moved").c_str()), 0);
  o = Run([&] { CheckedCountAndReopen(file, in.c_str(), INT64_MAX, kStart, kRest, kReopen, 255); });
  EXPECT_EQ(o.code, kFileNotFound);
  EXPECT_EQ(o.out, "Runtime error 002 at 1111:0003.\r\n");
}

// A lock the file system refuses: the run goes on without it and says so
// after the run, the output written; a lock another run holds ends the run
// before anything is emptied.
struct RefusedLock {
  static inline int error = 0;
  static int Lock(int /*fd*/, int /*command*/, struct flock* /*region*/) {
    errno = error;
    return -1;
  }
  static void Reset() { error = 0; }
};
const testing::ResetBeforeEachTest kResetRefusedLock(RefusedLock::Reset);

TEST_F(CheckedFileTest, ALockThatCannotBeTakenIsWarnedOfAfterTheRun) {
  static const FileCalls kCalls = {.lock = RefusedLock::Lock};
  SetFileCalls(&kCalls);
  const std::string kNotKeptOut = "); a second run in this folder would not have been kept out";
  const struct {
    int error;
    int code;
    std::string said;  // after "prog: <path>: "
    const char* written;
  } cases[] = {
      {ENOLCK, 0, "could not be locked (No locks available" + kNotKeptOut, "line\r\n"},
      {EINVAL, 0, "could not be locked (Invalid argument" + kNotKeptOut, "line\r\n"},
      {EOPNOTSUPP, 0, "could not be locked (Operation not supported" + kNotKeptOut, "line\r\n"},
      {EAGAIN, kAccessDenied, "in use by another run", "before\r\n"},
      {EACCES, kAccessDenied, "in use by another run", "before\r\n"},
  };
  for (const auto& c : cases) {
    ClearFailureNote();
    ClearWarnings();
    RefusedLock::error = c.error;
    WriteFile("out", "before\r\n");
    const std::string out = Path("out");
    TextFile file;
    const Outcome o = Run([&] {
      CheckedCreateForWriting(file, out.c_str(), kStart);
      CheckedWriteLine(file, "line", kStart, kRest);
      CheckedClose(file, kStart);
      EndProgram(0);
    });
    EXPECT_EQ(o.code, c.code) << c.error;
    EXPECT_EQ(o.err, "prog: " + out + ": " + c.said + "\n") << c.error;
    std::ifstream in(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.written) << c.error;
  }
}

}  // namespace
}  // namespace zymro
