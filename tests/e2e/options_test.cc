// The command line as the standard tools read it: getopt's conventions and
// words, the version text, the directory of -C, the summary of -v, and text
// from outside shown in messages with its control bytes escaped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {

const char kMacro[] =
    "Hello FORENAME SURN\r\n"
    "plain\r\n"
    "dial 000-000-0000 for FORENAME\r\n";
const char kUpdated[] =
    "{Gull Point}+++0000000000/r\r\n"
    "{Harbor View}+++0000000000/r\r\n"
    "{North Harbor}+++0000000000/r\r\n";
const char kOld[] =
    "{Harbor}+++{abc}==========\r\n"   // carried into two entries
    "{Point}+++{zz}====\r\n"           // matched, but nothing to carry
    "Private numbers\r\n"              // no entry
    "{Old Mill}+++{qq}==========\r\n"  // appended
    "{Gone}+++{x}==========\r\n";      // appended

std::string Try(const std::string& program) {
  return "Try '" + program + " --help' for more information.\n";
}

void WriteInputs(const ScratchDir& dir, const std::string& folder = "") {
  const std::string at = folder.empty() ? "" : folder + "/";
  dir.Write(at + "ZYMRO.MAC", kMacro);
  dir.Write(at + "ZYMRO1.FON", kUpdated);
  dir.Write(at + "ZYMRO.FON", kOld);
}

struct Outcome {
  int code;
  std::string out;
  std::string err;
  long drawn;
};

// Runs a program in the folder with the arguments; a macfix run gets the
// sample answers on standard input (confirmed or not).
Outcome RunIn(const ScratchDir& dir, const std::string& program, const std::vector<std::string>& args,
            const std::string& confirm = "y") {
  std::vector<std::string> argv = {ProgramPath(program)};
  argv.insert(argv.end(), args.begin(), args.end());
  SessionOptions options;
  options.stdin_from_terminal = false;
  options.stdin_bytes = SampleAnswers().Set("Confirmation", confirm).Batch();
  PtySession s(dir.path(), argv, options);
  EXPECT_TRUE(s.WaitForExit());
  return {s.exit_code(), s.Stdout(), s.Stderr(), s.bytes_received()};
}

TEST(CommandLine, ReadAsTheStandardToolsReadIt) {
  const struct {
    const char* program;
    std::vector<std::string> args;
    int code;
    std::string out_starts;
    std::string err;  // before the hint, for code 1
  } cases[] = {
      // abbreviated
      {"macfix", {"--vers"}, 0, "macfix (zymrofix) " ZYMRO_PACKAGE_VERSION "\n", ""},
      {"fonfix", {"-V"}, 0, "fonfix (zymrofix) " ZYMRO_PACKAGE_VERSION "\n", ""},
      {"macfix", {"-h"}, 0, "Usage: macfix [OPTION]...\n", ""},
      {"fonfix", {"--he"}, 0, "Usage: fonfix [OPTION]...\n", ""},
      {"macfix", {"--x"}, 1, "", "macfix: unrecognized option '--x'\n"},
      {"fonfix", {"--batch", "--x=1"}, 1, "", "fonfix: unrecognized option '--x=1'\n"},
      {"macfix", {"--ver"}, 1, "",
       "macfix: option '--ver' is ambiguous; possibilities: '--verbose' '--version'\n"},
      {"macfix", {"--batch=yes"}, 1, "", "macfix: option '--batch' doesn't allow an argument\n"},
      {"macfix", {"-vq"}, 1, "", "macfix: invalid option -- 'q'\n"},
      {"macfix", {"-C"}, 1, "", "macfix: option requires an argument -- 'C'\n"},
      {"fonfix", {"--dir"}, 1, "", "fonfix: option '--directory' requires an argument\n"},
      {"macfix", {"--", "--help"}, 1, "", "macfix: extra operand '--help'\n"},  // -- ends them
      {"fonfix", {"--help", "extra"}, 1, "", "fonfix: extra operand 'extra'\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    WriteInputs(dir);
    const Outcome o = RunIn(dir, c.program, c.args);
    const std::string label = std::string(c.program) + " " + c.args[0];
    EXPECT_EQ(o.code, c.code) << label;
    EXPECT_EQ(o.out.substr(0, c.out_starts.size()), c.out_starts) << label;
    EXPECT_EQ(o.err, c.code == 1 ? c.err + Try(c.program) : "") << label;
    EXPECT_EQ(o.drawn, 0) << label;
    EXPECT_FALSE(dir.Exists("ZYMROUP.MAC")) << label;
    EXPECT_FALSE(dir.Exists("ZYMROUP.FON")) << label;
  }
  // An abbreviation and a "--" at the end start a run as the full names do.
  ScratchDir dir;
  WriteInputs(dir);
  EXPECT_EQ(RunIn(dir, "fonfix", {"--bat", "--"}).code, 0);
  EXPECT_TRUE(dir.Exists("ZYMROUP.FON"));
}

TEST(CommandLine, VersionInTheUsualLayoutWithTheLicence) {
  for (const std::string program : {"macfix", "fonfix"}) {
    ScratchDir dir;
    const Outcome o = RunIn(dir, program, {"--version"});
    EXPECT_EQ(o.code, 0);
    // The package's version first, then the program's own, as its title
    // screen shows it.
    EXPECT_EQ(o.out, program + " (zymrofix) " ZYMRO_PACKAGE_VERSION "\n"
                     "The program's own version: " + (program == "macfix" ? "1.02" : "1.00") +
                         "\n"
                         "Copyright (C) 2026 the zymrofix authors\n"
                         "License MIT: <https://opensource.org/licenses/MIT>\n"
                         "This is free software: you are free to change and redistribute it.\n"
                         "There is NO WARRANTY, to the extent permitted by law.\n");
  }
}

TEST(Directory, TheFilesAreReadAndWrittenInTheDirectoryGiven) {
  ScratchDir dir;
  ::mkdir(dir.File("sub").c_str(), 0755);
  ::mkdir(dir.File("sub/inner").c_str(), 0755);
  WriteInputs(dir, "sub/inner");
  // Several apply in turn, the second from where the first left off.
  Outcome o = RunIn(dir, "macfix", {"-C", "sub", "-C", "inner", "--batch"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(dir.Read("sub/inner/ZYMROUP.MAC").substr(0, 21), "Hello Jo Marsh\r\nplain");
  o = RunIn(dir, "fonfix", {"--directory=sub/inner", "--batch"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(dir.Read("sub/inner/ZYMROUP.FON").substr(0, 16), "{Gull Point}+++0");
  EXPECT_FALSE(dir.Exists("ZYMROUP.MAC"));
  EXPECT_FALSE(dir.Exists("ZYMROUP.FON"));
  EXPECT_FALSE(dir.Exists("sub/ZYMROUP.MAC"));
}

TEST(Directory, ADirectoryThatCannotBeEnteredEndsTheRunWithItsReport) {
  const struct {
    const char* program;
    const char* directory;
    int code;
    const char* report;
    const char* reason;
  } cases[] = {
      {"macfix", "nodir", 3, "Runtime error 003 at 1A2C:0005.\r\n",
       "macfix: nodir: cannot change to this directory: No such file or directory\n"},
      {"fonfix", "nodir/deeper", 3, "Runtime error 003 at 1C3E:0007.\r\n",
       "fonfix: nodir/deeper: cannot change to this directory: No such file or directory\n"},
      {"macfix", "afile", 3, "Runtime error 003 at 1A2C:0005.\r\n",
       "macfix: afile: cannot change to this directory: Not a directory\n"},
      {"fonfix", "", 3, "Runtime error 003 at 1C3E:0007.\r\n",
       "fonfix: '': cannot change to this directory: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    WriteInputs(dir);
    dir.Write("afile", "x");
    const Outcome o = RunIn(dir, c.program, {"-C", c.directory});
    EXPECT_EQ(o.code, c.code) << c.reason;
    EXPECT_EQ(o.out, c.report);
    EXPECT_EQ(o.err, c.reason);
    EXPECT_EQ(o.drawn, 0) << c.reason;
    EXPECT_FALSE(dir.Exists("ZYMROUP.MAC"));
    EXPECT_FALSE(dir.Exists("ZYMROUP.FON"));
  }
}

// A directory that may not be entered is access denied. Root enters every
// directory, so as root the program is run as nobody.
TEST(Directory, ADirectoryThatMayNotBeEnteredIsAccessDenied) {
  ScratchDir dir;
  WriteInputs(dir);
  ::mkdir(dir.File("locked").c_str(), 0700);
  std::vector<std::string> argv;
  if (::geteuid() == 0) {
    ::chmod(dir.path().c_str(), 0755);
    argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  } else {
    ::chmod(dir.File("locked").c_str(), 0);
  }
  argv.insert(argv.end(), {ProgramPath("macfix"), "-C", "locked", "--batch"});
  SessionOptions options;
  options.stdin_from_terminal = false;
  PtySession s(dir.path(), argv, options);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 5);
  EXPECT_EQ(s.Stdout(), "Runtime error 005 at 1A2C:0005.\r\n");
  EXPECT_EQ(s.Stderr(), "macfix: locked: cannot change to this directory: Permission denied\n");
}

TEST(Verbose, OneLineSaysWhatWasDone) {
  const struct {
    const char* program;
    std::vector<std::string> args;
    const char* confirm;
    const char* said;
  } cases[] = {
      // Line 1 holds two placeholders, line 3 two; line 2 none.
      {"macfix", {"-v", "--batch"}, "y", "macfix: ZYMROUP.MAC written: 3 lines, 4 placeholders filled\n"},
      {"macfix", {"--verbose", "--batch"}, "n", "macfix: answers rejected; ZYMROUP.MAC left empty\n"},
      {"macfix", {"--batch"}, "y", ""},
      // Three lines, the header's three and two appended.
      {"fonfix", {"--verb", "--batch"}, "",
       "fonfix: ZYMROUP.FON written: 8 lines, 1 entry carried over, 2 added under the new header\n"},
      // On the screen, after the terminal is given back.
      {"fonfix", {"-v"}, "",
       "fonfix: ZYMROUP.FON written: 8 lines, 1 entry carried over, 2 added under the new header\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    WriteInputs(dir);
    const Outcome o = RunIn(dir, c.program, c.args, c.confirm);
    EXPECT_EQ(o.code, 0) << c.said;
    EXPECT_EQ(o.err, c.said);
  }
  // Every entry matched: none added, and a failed run says only its reason.
  ScratchDir dir;
  dir.Write("ZYMRO1.FON", kUpdated);
  dir.Write("ZYMRO.FON", "{Gull}+++{1234}==========\r\n{View}+++{5678}==========\r\n");
  Outcome o = RunIn(dir, "fonfix", {"-v", "--batch"});
  EXPECT_EQ(o.err, "fonfix: ZYMROUP.FON written: 3 lines, 2 entries carried over, none added\n");
  o = RunIn(dir, "macfix", {"-v", "--batch"});
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.err, "macfix: ZYMRO.MAC: No such file or directory\n");
}

// Arguments crafted to retitle the window, clear it or start a control
// sequence reach standard error escaped, whatever the message.
TEST(Messages, OutsideTextIsShownWithItsControlBytesEscaped) {
  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {{"--\x1b]0;owned\a"}, 1, "macfix: unrecognized option '--\\033]0;owned\\007'\n" + Try("macfix")},
      {{"\x1b[2J"}, 1, "macfix: extra operand '\\033[2J'\n" + Try("macfix")},
      {{"-\x9b"}, 1, "macfix: invalid option -- '\\x9b'\n" + Try("macfix")},
      {{"--batch", "a\xc2\x9b" "2J\r"}, 1, "macfix: extra operand 'a\\xc2\\x9b2J\\r'\n" + Try("macfix")},
      {{"-C", "no\x1b[2J\\dir"}, 3,
       "macfix: no\\033[2J\\\\dir: cannot change to this directory: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    WriteInputs(dir);
    const Outcome o = RunIn(dir, "macfix", c.args);
    EXPECT_EQ(o.code, c.code) << c.err;
    EXPECT_EQ(o.err, c.err);
    for (unsigned char byte : o.err) EXPECT_TRUE(byte == '\n' || (byte >= 32 && byte < 127)) << c.err;
  }
}

}  // namespace
}  // namespace zymro::testing
