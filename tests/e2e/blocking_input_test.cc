// Inputs that block or never end: a FIFO with no writer, an output FIFO with
// no reader, an input that is a link to /dev/zero, a 2 GB input without a
// line end. The break key gets the user out promptly in each, with the
// inputs untouched and the terminal given back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/e2e/fifo_helpers.h"
#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {

const char kMacro[] = "FORENAME SURN\r\nCITY\r\n";
const char kDirectory[] = "{Board 1}+++0000000000\r\n";

enum class Kind {
  kFifoWithoutWriter,  // the named file is a FIFO that nobody writes
  kFifoWithoutReader,  // the output is a FIFO that nobody reads
  kDevZero,            // the named input is a link to /dev/zero
  kHugeLine,           // the named input is 2 GB of NUL bytes, no line end
};

struct Case {
  const char* label;
  const char* program;
  const char* file;  // the file made to block
  Kind kind;
  // The break key as the terminal sends it: the byte the kernel turns into
  // SIGINT, or a sequence of an extended keyboard mode (kitty's, xterm's
  // modifyOtherKeys), which the program reads while it works.
  const char* key = "\x03";
};

class BreakWhileBlocked : public ::testing::TestWithParam<Case> {};

TEST_P(BreakWhileBlocked, EndsWithCaretCPromptly) {
  const Case c = GetParam();
  const bool macfix = std::string(c.program) == "macfix";
  ScratchDir dir;
  if (macfix) {
    dir.Write("ZYMRO.MAC", kMacro);
  } else {
    dir.Write("ZYMRO1.FON", kDirectory);
    dir.Write("ZYMRO.FON", kDirectory);
  }
  const std::string path = dir.File(c.file);
  ::unlink(path.c_str());
  switch (c.kind) {
    case Kind::kFifoWithoutWriter:
    case Kind::kFifoWithoutReader:
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
      break;
    case Kind::kDevZero:
      ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
      break;
    case Kind::kHugeLine: {
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::ftruncate(fd, 2L << 30), 0);  // sparse: reads as NUL bytes
      ::close(fd);
      break;
    }
  }
  struct stat before;
  ASSERT_EQ(::lstat(path.c_str(), &before), 0);

  PtySession s(dir.path(), {ProgramPath(c.program)});
  if (c.kind == Kind::kFifoWithoutWriter || c.kind == Kind::kFifoWithoutReader) {
    ASSERT_TRUE(WaitUntilWaitingOnFifo(s.pid())) << c.label;
  } else if (macfix) {
    ASSERT_TRUE(s.WaitForText("Enter Your First Name")) << c.label;
    s.Type(kTypedAnswers);
    ASSERT_TRUE(s.WaitForText("Processing ZYMRO.MAC")) << c.label;
  } else {
    ASSERT_TRUE(s.WaitForText("READING FILES")) << c.label;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // well inside the call or pass
  ASSERT_FALSE(s.exited()) << c.label;

  const auto pressed = std::chrono::steady_clock::now();
  s.Type(c.key);
  ASSERT_TRUE(s.WaitForExit(2000)) << c.label << ": the break key did not end the run";
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - pressed);
  EXPECT_LT(took.count(), 100) << c.label;
  EXPECT_EQ(s.exit_code(), 255) << c.label;
  EXPECT_NE(s.ScreenText().find("^C"), std::string::npos) << c.label << "\n" << s.ScreenText();
  EXPECT_EQ(s.cursor_column(), 1) << c.label;
  EXPECT_EQ(s.Stdout(), "") << c.label;
  EXPECT_EQ(s.Stderr(), "") << c.label;
  EXPECT_TRUE(s.SettingsRestored()) << c.label;

  struct stat after;
  ASSERT_EQ(::lstat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << c.label;
  EXPECT_EQ(after.st_size, before.st_size) << c.label;
  EXPECT_EQ(after.st_mode, before.st_mode) << c.label;
  if (macfix && c.kind != Kind::kFifoWithoutReader && dir.Exists("ZYMROUP.MAC")) {
    EXPECT_EQ(dir.Read("ZYMROUP.MAC"), "") << c.label;
  }
  if (macfix && std::string(c.file) != "ZYMRO.MAC") {
    EXPECT_EQ(dir.Read("ZYMRO.MAC"), kMacro);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BreakWhileBlocked,
    ::testing::Values(Case{"macfix_input_fifo", "macfix", "ZYMRO.MAC", Kind::kFifoWithoutWriter},
                      Case{"macfix_output_fifo", "macfix", "ZYMROUP.MAC", Kind::kFifoWithoutReader},
                      Case{"macfix_dev_zero", "macfix", "ZYMRO.MAC", Kind::kDevZero},
                      Case{"macfix_2gb_line", "macfix", "ZYMRO.MAC", Kind::kHugeLine},
                      Case{"macfix_dev_zero_kitty_ctrl_c", "macfix", "ZYMRO.MAC", Kind::kDevZero,
                           "\x1b[99;5u"},
                      Case{"macfix_2gb_line_modify_other_keys_ctrl_c", "macfix", "ZYMRO.MAC",
                           Kind::kHugeLine, "\x1b[27;5;99~"},
                      Case{"fonfix_dev_zero_kitty_ctrl_c", "fonfix", "ZYMRO1.FON", Kind::kDevZero,
                           "\x1b[99;133u"},
                      Case{"fonfix_updated_fifo", "fonfix", "ZYMRO1.FON", Kind::kFifoWithoutWriter},
                      Case{"fonfix_old_fifo", "fonfix", "ZYMRO.FON", Kind::kFifoWithoutWriter},
                      Case{"fonfix_dev_zero", "fonfix", "ZYMRO1.FON", Kind::kDevZero}),
    [](const auto& test) { return std::string(test.param.label); });

// An input that is a FIFO is read twice, to be counted and then for the
// pass: with only one writer, the run waits at the second open, and Ctrl-C
// ends that wait as it ends the first.
TEST(BreakWhileBlocked, AtTheSecondOpenOfAFifoInput) {
  ScratchDir dir;
  dir.Write("ZYMRO1.FON", kDirectory);
  const std::string fifo = dir.File("ZYMRO.FON");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  PtySession s(dir.path(), {ProgramPath("fonfix")});
  ASSERT_TRUE(WaitUntilWaitingOnFifo(s.pid()));
  const int writer = OpenFifoWriter(fifo);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, kDirectory, sizeof kDirectory - 1),
            static_cast<ssize_t>(sizeof kDirectory - 1));
  ::close(writer);
  // Counted, then opened again for the merge pass, where nobody writes.
  ASSERT_TRUE(s.WaitForText("Processing ZYMRO.FON"));
  ASSERT_TRUE(WaitUntilWaitingOnFifo(s.pid()));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_FALSE(s.exited()) << "the run should wait for a second writer";
  s.Type("\x03");
  ASSERT_TRUE(s.WaitForExit(2000)) << "the break key did not end the second wait";
  EXPECT_EQ(s.exit_code(), 255);
  EXPECT_EQ(s.Stderr(), "");
  EXPECT_TRUE(s.SettingsRestored());
}

#ifdef ZYMRO_FAULT_LIB
// A break that comes after the program last looked for one and before the
// open of a FIFO that nobody is at the other end of: the preloaded library
// raises SIGINT just before the Nth open is made. The wait the open starts
// ends at once, as for a break pressed during it.
TEST(BreakBeforeABlockingOpen, IsNeverMissed) {
  struct OpenCase {
    const char* program;
    const char* fifo;
    int open;  // which open of a relative name the break comes before
  } cases[] = {
      {"macfix", "ZYMRO.MAC", 1},
      {"macfix", "ZYMROUP.MAC", 2},
      {"fonfix", "ZYMRO.FON", 2},
  };
  for (const OpenCase& c : cases) {
    const std::string label = std::string(c.program) + " " + c.fifo;
    ScratchDir dir;
    dir.Write("ZYMRO.MAC", kMacro);
    dir.Write("ZYMRO1.FON", kDirectory);
    dir.Write("ZYMRO.FON", kDirectory);
    ::unlink(dir.File(c.fifo).c_str());
    ASSERT_EQ(::mkfifo(dir.File(c.fifo).c_str(), 0644), 0);
    SessionOptions options;
    options.environment = {"LD_PRELOAD=" ZYMRO_FAULT_LIB, "LD_LIBRARY_PATH=" ZYMRO_FAULT_LIB_DIR,
                           "ZYMRO_FAULT=interrupt:" + std::to_string(c.open) + ":0",
                           "ZYMRO_FAULT_LOG=" + dir.File("fault.log")};
    PtySession s(dir.path(), {ProgramPath(c.program)}, options);
    ASSERT_TRUE(s.WaitForExit(2000)) << label << ": the break was missed";
    EXPECT_TRUE(dir.Exists("fault.log")) << label;
    EXPECT_EQ(s.exit_code(), 255) << label;
    EXPECT_NE(s.ScreenText().find("^C"), std::string::npos) << label << "\n" << s.ScreenText();
    EXPECT_EQ(s.Stdout(), "") << label;
    EXPECT_EQ(s.Stderr(), "") << label;
    EXPECT_TRUE(s.SettingsRestored()) << label;
    for (const char* input : {"ZYMRO.MAC", "ZYMRO1.FON", "ZYMRO.FON"}) {
      if (std::string(input) == c.fifo) continue;
      EXPECT_EQ(dir.Read(input), std::string(input) == "ZYMRO.MAC" ? kMacro : kDirectory) << label;
    }
  }
}
#endif

}  // namespace
}  // namespace zymro::testing
