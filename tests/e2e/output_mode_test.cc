// The mode a new output is created with: ZYMROUP.FON holds the user's own
// entries, so it is no more open than ZYMRO.FON, as cp makes a copy; the
// macro updater's output keeps the usual mode. An output that exists keeps
// its own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {

std::string Octal(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

std::string ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return Octal(info.st_mode & 07777);
}

TEST(OutputMode, ANewMergeIsNoMoreOpenThanTheUsersDirectory) {
  const struct Case {
    const char* program;
    const char* input;  // whose mode the case sets
    mode_t input_mode;
    const char* umask;
    mode_t existing;  // the output's mode before the run, 0 for none
    mode_t expected;
  } cases[] = {
      {"fonfix", "ZYMRO.FON", 0600, "022", 0, 0600},
      {"fonfix", "ZYMRO.FON", 0640, "022", 0, 0640},
      {"fonfix", "ZYMRO.FON", 0664, "002", 0, 0664},
      {"fonfix", "ZYMRO.FON", 0644, "077", 0, 0600},
      {"fonfix", "ZYMRO.FON", 0755, "022", 0, 0644},  // no execute bit on a text file
      {"fonfix", "ZYMRO.FON", 0444, "022", 0, 0644},  // its owner may write it again
      {"fonfix", "ZYMRO.FON", 0400, "077", 0, 0600},
      {"fonfix", "ZYMRO.FON", 0600, "022", 0644, 0644},
      {"macfix", "ZYMRO.MAC", 0600, "022", 0, 0644},
      {"macfix", "ZYMRO.MAC", 0600, "077", 0, 0600},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.program) + " " + c.input + " " +
                              Octal(c.input_mode) + " umask " + c.umask +
                              (c.existing != 0 ? " over " + Octal(c.existing) : "");
    const bool fonfix = std::string(c.program) == "fonfix";
    const std::string output = fonfix ? "ZYMROUP.FON" : "ZYMROUP.MAC";
    ScratchDir dir;
    for (const char* name : {"ZYMRO.MAC", "ZYMRO1.FON", "ZYMRO.FON"})
      dir.Write(name, "{Board 1}+++0000000000\r\n");
    ASSERT_EQ(::chmod(dir.File(c.input).c_str(), c.input_mode), 0);
    if (c.existing != 0) {
      dir.Write(output, "old\r\n");
      ASSERT_EQ(::chmod(dir.File(output).c_str(), c.existing), 0);
    }
    // macfix's batch run ends before the answers, with its output created.
    PtySession s(dir.path(), {"/bin/sh", "-c", std::string("umask ") + c.umask +
                                                   " && exec \"$0\" --batch </dev/null",
                              ProgramPath(c.program)});
    ASSERT_TRUE(s.WaitForExit()) << label;
    EXPECT_EQ(s.exit_code(), fonfix ? 0 : 1) << label << ": " << s.Stderr();
    ASSERT_TRUE(dir.Exists(output)) << label;
    EXPECT_EQ(ModeOf(dir.File(output)), Octal(c.expected)) << label;
  }
}

}  // namespace
}  // namespace zymro::testing
