// A file-size limit and a standard output whose reader has gone: the run
// ends with its report's number, as for any failed write, and not by a
// signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {


struct Case {
  const char* label;
  const char* program;
  bool batch;
  int limit;  // bytes; one that is no multiple of a block cuts a write short
};

class FileSizeLimit : public ::testing::TestWithParam<Case> {};

// 40 lines of over 40 bytes each: well past the 1 KiB limit.
void WriteInputs(const ScratchDir& dir, const std::string& program) {
  std::string text;
  for (int i = 1; i <= 40; ++i) {
    if (program == "macfix")
      text += "macro " + std::to_string(i) + " FORENAME SURN of CITY, padded out\r\n";
    else
      text += "{Board " + std::to_string(i) + "}+++0000000000 a board name, padded\r\n";
  }
  dir.Write(program == "macfix" ? "ZYMRO.MAC" : "ZYMRO1.FON", text);
  if (program == "fonfix") dir.Write("ZYMRO.FON", "{Board 3}+++{5550123}==========\r\n");
}

// Runs the program to its end, under the limit or not; returns the session
// and puts the output's bytes into output.
std::unique_ptr<PtySession> RunProgram(const ScratchDir& dir, const Case& c, bool limited,
                                       std::string& output) {
  std::vector<std::string> argv;
  if (limited) argv = {"/usr/bin/prlimit", "--fsize=" + std::to_string(c.limit)};
  argv.push_back(ProgramPath(c.program));
  SessionOptions options;
  if (c.batch) {
    argv.push_back("--batch");
    options.stdin_from_terminal = false;
    options.stdin_bytes = kBatchAnswers;
  }
  auto s = std::make_unique<PtySession>(dir.path(), argv, options);
  if (!c.batch && std::string(c.program) == "macfix") {
    EXPECT_TRUE(s->WaitForText("Enter Your First Name"));
    s->Type(kTypedAnswers);
  }
  EXPECT_TRUE(s->WaitForExit());
  output = dir.Read(std::string(c.program) == "macfix" ? "ZYMROUP.MAC" : "ZYMROUP.FON");
  return s;
}

TEST_P(FileSizeLimit, EndsWithError101AndAPrefix) {
  const Case c = GetParam();
  ScratchDir dir;
  WriteInputs(dir, c.program);
  std::string good, output;
  ASSERT_EQ(RunProgram(dir, c, false, good)->exit_code(), 0);
  ASSERT_GT(good.size(), static_cast<std::size_t>(c.limit));

  std::unique_ptr<PtySession> s = RunProgram(dir, c, true, output);
  EXPECT_EQ(s->exit_signal(), 0) << c.label;
  EXPECT_EQ(s->exit_code(), 101) << c.label;
  const std::string segment = std::string(c.program) == "macfix" ? "1A2C" : "1C3E";
  // The write that fails is the text's or the line end's, by where the
  // limit falls.
  const std::string report = s->Stdout();
  EXPECT_EQ(report.substr(0, 26), "Runtime error 101 at " + segment + ":") << c.label;
  EXPECT_EQ(report.size(), 33u) << c.label << ": " << report;
  EXPECT_EQ(report.substr(report.size() - 3), ".\r\n") << c.label;
  const std::string name = std::string(c.program) == "macfix" ? "ZYMROUP.MAC" : "ZYMROUP.FON";
  EXPECT_EQ(s->Stderr(), std::string(c.program) + ": " + name + ": File too large\n") << c.label;
  EXPECT_EQ(output, good.substr(0, static_cast<std::size_t>(c.limit))) << c.label;
  EXPECT_TRUE(s->SettingsRestored()) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Runs, FileSizeLimit,
                         ::testing::Values(Case{"macfix", "macfix", false, 1024},
                                           Case{"macfix_batch", "macfix", true, 1024},
                                           Case{"fonfix", "fonfix", false, 1024},
                                           Case{"fonfix_batch", "fonfix", true, 1024},
                                           Case{"macfix_1000_bytes", "macfix", false, 1000},
                                           Case{"fonfix_1000_bytes", "fonfix", true, 1000}),
                         [](const auto& test) { return std::string(test.param.label); });

// Standard output and error lead to a pipe whose reader has gone, as in
// `macfix | true`, and the run fails: its exit code is still the report's.
TEST(BrokenPipe, TheExitCodeIsTheReportsNumber) {
  for (const char* program : {"macfix", "fonfix"}) {
    ScratchDir dir;  // no inputs: error 2
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
    // The test's own runner may ignore SIGPIPE; the program starts with
    // the default action, as from a shell.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const std::string path = ProgramPath(program);
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("--batch"), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << program << " ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 2) << program;
  }
}

}  // namespace
}  // namespace zymro::testing
