// Where the files are: an output name that is a symbolic link is never
// followed, and an input that cannot be found says why when the folder is
// to blame (it cannot be listed, or it was removed).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {

struct Program {
  const char* name;
  std::vector<std::string> inputs;
  const char* output;
  const char* create_site;  // where the output is created, in the report line
};

const Program kMacfix = {"macfix", {"ZYMRO.MAC"}, "ZYMROUP.MAC", "1A2C:0031"};
const Program kFonfix = {"fonfix", {"ZYMRO1.FON", "ZYMRO.FON"}, "ZYMROUP.FON", "1C3E:0052"};

// The output's name a link to a file in another folder, or a dangling link
// into it: the run ends with error 5 before anything is drawn, and the file
// there is neither emptied nor created.
TEST(OutputLink, IsNeverFollowed) {
  for (const Program* program : {&kMacfix, &kFonfix}) {
    for (bool dangling : {false, true}) {
      const std::string label = std::string(program->name) + (dangling ? " dangling" : " to a file");
      ScratchDir dir, elsewhere;
      for (const std::string& name : program->inputs) dir.Write(name, "{Board 1}+++0000000000\r\n");
      const std::string target = elsewhere.File("theirs");
      if (!dangling) elsewhere.Write("theirs", "a file of someone else's\n");
      ASSERT_EQ(::symlink(target.c_str(), dir.File(program->output).c_str()), 0);
      PtySession s(dir.path(), {ProgramPath(program->name)});
      ASSERT_TRUE(s.WaitForExit()) << label;
      EXPECT_EQ(s.exit_code(), 5) << label;
      EXPECT_EQ(s.Stdout(), std::string("Runtime error 005 at ") + program->create_site + ".\r\n")
          << label;
      EXPECT_EQ(s.Stderr(), std::string(program->name) + ": " + program->output +
                                ": a symbolic link; not followed\n")
          << label;
      EXPECT_EQ(s.bytes_received(), 0) << label;
      EXPECT_TRUE(s.SettingsRestored()) << label;
      if (dangling) {
        EXPECT_FALSE(elsewhere.Exists("theirs")) << label;
      } else {
        EXPECT_EQ(elsewhere.Read("theirs"), "a file of someone else's\n") << label;
      }
    }
  }
}

// Runs the program in batch mode; as root, as the user nobody, so that the
// folder's permissions hold.
std::vector<std::string> AsAnOrdinaryUser(const char* program) {
  std::vector<std::string> argv;
  if (::geteuid() == 0)
    argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  argv.push_back(ProgramPath(program));
  argv.push_back("--batch");
  return argv;
}

// The input is there in another letter case, but the folder may be entered
// and not listed (mode 311): it cannot be found, and the reason says why.
TEST(FolderToBlame, OneThatCannotBeListed) {
  struct Case {
    const char* program;
    std::vector<std::string> files;  // as named on disk
    std::string reason;
    const char* site;
  } cases[] = {
      {"macfix", {"zymro.mac"}, "macfix: ZYMRO.MAC", "1A2C:0012"},
      {"fonfix", {"zymro1.fon", "ZYMRO.FON"}, "fonfix: ZYMRO1.FON", "1C3E:0014"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    for (const std::string& name : c.files) dir.Write(name, "{Board 1}+++0000000000\r\n");
    ASSERT_EQ(::chmod(dir.path().c_str(), 0311), 0);
    SessionOptions options;
    options.stdin_from_terminal = false;
    PtySession s(dir.path(), AsAnOrdinaryUser(c.program), options);
    ASSERT_TRUE(s.WaitForExit()) << c.program;
    EXPECT_EQ(s.exit_code(), 2) << c.program;
    EXPECT_EQ(s.Stdout(), std::string("Runtime error 002 at ") + c.site + ".\r\n") << c.program;
    EXPECT_EQ(s.Stderr(), c.reason +
                              ": not found, and the folder cannot be listed to look for other "
                              "letter cases: Permission denied\n")
        << c.program;
  }
}

// The shell stands in a folder that was removed and made again under the
// same name, with the input in the new one: the run says what to do.
TEST(FolderToBlame, ACurrentFolderThatWasRemoved) {
  struct Case {
    const char* program;
    const char* site;
  } cases[] = {{"macfix", "1A2C:0012"}, {"fonfix", "1C3E:0014"}};
  for (const Case& c : cases) {
    ScratchDir dir;
    for (const char* name : {"ZYMRO.MAC", "ZYMRO1.FON", "ZYMRO.FON"})
      dir.Write(name, "{Board 1}+++0000000000\r\n");
    const std::string script =
        "mkdir again && cd again && rmdir ../again && mkdir ../again && "
        "cp ../ZYMRO.MAC ../ZYMRO1.FON ../ZYMRO.FON ../again/ && exec \"$0\" --batch";
    SessionOptions options;
    options.stdin_from_terminal = false;
    PtySession s(dir.path(), {"/bin/sh", "-c", script, ProgramPath(c.program)}, options);
    ASSERT_TRUE(s.WaitForExit()) << c.program;
    EXPECT_EQ(s.exit_code(), 3) << c.program;
    EXPECT_EQ(s.Stdout(), std::string("Runtime error 003 at ") + c.site + ".\r\n") << c.program;
    EXPECT_EQ(s.Stderr(), std::string(c.program) +
                              ": the current folder was removed (cd into it again)\n")
        << c.program;
    EXPECT_FALSE(dir.Exists("again/ZYMROUP.MAC")) << c.program;
    EXPECT_FALSE(dir.Exists("again/ZYMROUP.FON")) << c.program;
  }
}

}  // namespace
}  // namespace zymro::testing
