// Two runs in one folder: the second finds the first's output locked and
// ends with error 5 before it draws or empties anything; the first goes on
// to a whole output.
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


void WriteAll(int fd, const std::string& bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

bool BlankScreen(const PtySession& s) {
  return s.ScreenText().find_first_not_of(" \n") == std::string::npos;
}

TEST(ConcurrentRun, ASecondMacfixFindsTheOutputInUse) {
  ScratchDir dir;
  const std::string macro = "FORENAME SURN\r\nCITY\r\n";
  dir.Write("ZYMRO.MAC", macro);
  PtySession first(dir.path(), {ProgramPath("macfix")});
  ASSERT_TRUE(first.WaitForText("Enter Your First Name"));
  first.Type("Jo");

  for (bool batch : {false, true}) {
    SessionOptions options;
    std::vector<std::string> argv = {ProgramPath("macfix")};
    if (batch) {
      argv.push_back("--batch");
      options.stdin_from_terminal = false;
      options.stdin_bytes = kBatchAnswers;
    }
    PtySession second(dir.path(), argv, options);
    ASSERT_TRUE(second.WaitForExit()) << batch;
    EXPECT_EQ(second.exit_code(), 5) << batch;
    EXPECT_EQ(second.Stdout(), "Runtime error 005 at 1A2C:0031.\r\n") << batch;
    EXPECT_EQ(second.Stderr(), "macfix: ZYMROUP.MAC: in use by another run\n") << batch;
    EXPECT_TRUE(BlankScreen(second)) << second.ScreenText();
    EXPECT_TRUE(second.SettingsRestored()) << batch;
  }

  first.Type(std::string(kTypedAnswers).substr(2));
  ASSERT_TRUE(first.WaitForExit());
  EXPECT_EQ(first.exit_code(), 0) << first.Stdout() << first.Stderr();
  EXPECT_EQ(dir.Read("ZYMROUP.MAC"), "Jo Marsh\r\nEastbrook\r\n");
  EXPECT_EQ(dir.Read("ZYMRO.MAC"), macro);

  // Once the first has ended, the output is free again.
  SessionOptions options;
  options.stdin_from_terminal = false;
  options.stdin_bytes = kBatchAnswers;
  PtySession third(dir.path(), {ProgramPath("macfix"), "--batch"}, options);
  ASSERT_TRUE(third.WaitForExit());
  EXPECT_EQ(third.exit_code(), 0) << third.Stderr();
}

TEST(ConcurrentRun, ASecondFonfixFindsTheOutputInUse) {
  ScratchDir dir;
  const std::string updated = "{Board 1}+++0000000000 first\r\n{Board 2}+++0000000000 second\r\n";
  const std::string old = "{Board 2}+++{5550123}==========\r\n";
  dir.Write("ZYMRO.FON", old);
  // The first run is held in its counting pass by a FIFO that is written
  // but not yet closed; by then it has created and locked its output.
  ASSERT_EQ(::mkfifo(dir.File("ZYMRO1.FON").c_str(), 0644), 0);
  PtySession first(dir.path(), {ProgramPath("fonfix")});
  int writer = OpenFifoWriter(dir.File("ZYMRO1.FON"));
  ASSERT_GE(writer, 0);
  WriteAll(writer, updated);
  ASSERT_TRUE(first.WaitForText("READING FILES"));
  ASSERT_TRUE(dir.Exists("ZYMROUP.FON"));

  PtySession second(dir.path(), {ProgramPath("fonfix")});
  ASSERT_TRUE(second.WaitForExit());
  EXPECT_EQ(second.exit_code(), 5);
  EXPECT_EQ(second.Stdout(), "Runtime error 005 at 1C3E:0052.\r\n");
  EXPECT_EQ(second.Stderr(), "fonfix: ZYMROUP.FON: in use by another run\n");
  EXPECT_TRUE(BlankScreen(second)) << second.ScreenText();

  ::close(writer);  // the end of the counting pass; the loading pass reopens
  ASSERT_TRUE(WaitUntilWaitingOnFifo(first.pid()));
  writer = OpenFifoWriter(dir.File("ZYMRO1.FON"));
  ASSERT_GE(writer, 0);
  WriteAll(writer, updated);
  ::close(writer);
  ASSERT_TRUE(first.WaitForExit());
  EXPECT_EQ(first.exit_code(), 0) << first.Stdout() << first.Stderr();
  EXPECT_EQ(dir.Read("ZYMROUP.FON"),
            "{Board 1}+++0000000000 first\r\n{Board 2}+++{5550123}  second\r\n");
}

}  // namespace
}  // namespace zymro::testing
