// What a run reports is what happened, in the settings where that is easy to
// get wrong: an output that is also standard output or error, a terminal
// that hangs up, a rejected run's sync, and the warnings after each ending.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/fifo_helpers.h"
#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {

const char kMacro[] = "Hello FORENAME SURN\r\nplain\r\n";
const char kUpdated[] = "{Gull Point}+++0000000000/r\r\n";
const char kOld[] = "{Gull}+++{abc}==========\r\n";

void WriteInputs(const ScratchDir& dir) {
  dir.Write("ZYMRO.MAC", kMacro);
  dir.Write("ZYMRO1.FON", kUpdated);
  dir.Write("ZYMRO.FON", kOld);
}

// How the program meets its terminal.
enum class Mode { kBatch, kLine, kScreen };

SessionOptions OptionsFor(Mode mode) {
  SessionOptions options;
  if (mode == Mode::kBatch) {
    options.stdin_from_terminal = false;
    options.stdin_bytes = kBatchAnswers;
  }
  if (mode == Mode::kLine) options.environment.push_back("TERM=dumb");
  return options;
}

// ---- An output that is also standard output or error ----------------------

// Started through the shell with the redirection given, as a user types it:
// when standard output or error is the output file, nothing is written to it
// but what the run says there itself (its report line, its reason), and the
// run ends with error 5 saying which stream it is.
TEST(StandardStreamIsTheOutput, RefusedBeforeItIsEmptied) {
  const struct {
    const char* program;
    Mode mode;
    const char* redirection;
    const char* stream;  // as the reason names it
  } cases[] = {
      {"macfix", Mode::kBatch, "2>ZYMROUP.MAC", "standard error"},
      {"macfix", Mode::kBatch, "2>>ZYMROUP.MAC", "standard error"},
      {"macfix", Mode::kLine, ">>ZYMROUP.MAC", "standard output"},
      {"macfix", Mode::kScreen, "2>>ZYMROUP.MAC", "standard error"},
      {"fonfix", Mode::kBatch, ">>ZYMROUP.FON 2>&1", "standard output and standard error"},
      {"fonfix", Mode::kScreen, "2>>ZYMROUP.FON", "standard error"},
      {"fonfix", Mode::kLine, ">>ZYMROUP.FON", "standard output"},
  };
  const std::string kBefore = "what the output held\r\n";
  for (const auto& c : cases) {
    const std::string program = c.program;
    const std::string output = program == "macfix" ? "ZYMROUP.MAC" : "ZYMROUP.FON";
    const std::string label = program + " " + c.redirection;
    ScratchDir dir;
    WriteInputs(dir);
    dir.Write(output, kBefore);
    const std::vector<std::string> argv = {
        "/bin/sh", "-c",
        std::string("exec \"$0\" -v ") + (c.mode == Mode::kBatch ? "--batch " : "") + c.redirection,
        ProgramPath(program)};
    PtySession s(dir.path(), argv, OptionsFor(c.mode));
    ASSERT_TRUE(s.WaitForExit()) << label;
    EXPECT_EQ(s.exit_code(), 5) << label;
    const std::string reason =
        program + ": " + output + ": is also " + c.stream + "; not written\n";
    const std::string kept =
        std::string(c.redirection).find(">>") != std::string::npos ? kBefore : "";
    const std::string held = dir.Read(output);
    const std::string stream = c.stream;
    // What the run said on the streams that are the file; nothing else.
    std::string said = held.substr(0, std::min(held.size(), kept.size()));
    EXPECT_EQ(said, kept) << label;
    std::string rest = held.substr(said.size());
    if (stream.rfind("standard output", 0) == 0) {
      EXPECT_TRUE(IsReportLine(rest.substr(0, 33), 5)) << label;
      rest = rest.substr(std::min<std::size_t>(33, rest.size()));
    } else {
      EXPECT_TRUE(IsReportLine(s.Stdout(), 5)) << label;
    }
    if (stream.find("standard error") != std::string::npos) {
      EXPECT_EQ(rest, reason) << label;
    } else {
      EXPECT_EQ(rest, "") << label;
      EXPECT_EQ(s.Stderr(), reason) << label;
    }
    EXPECT_EQ(s.bytes_received(), 0) << label;  // refused before anything is drawn
    EXPECT_TRUE(s.SettingsRestored()) << label;
  }
}

// A batch run reads its answers from standard input: an output that is
// standard input would be emptied before they are read, so it is refused as
// the other streams are, the file left as it was. A run that reads nothing
// from standard input (on the screen, or fonfix, which asks nothing) may
// write the file it names.
TEST(StandardStreamIsTheOutput, StandardInputIsRefusedOnlyWhereTheAnswersAreReadFromIt) {
  const struct {
    const char* label;
    const char* program;
    const char* command;  // "$0" is the program
    Mode mode;
    int code;
  } cases[] = {
      {"macfix batch", "macfix", "exec \"$0\" --batch <ZYMROUP.MAC", Mode::kBatch, 5},
      {"macfix without a terminal", "macfix", "exec setsid -w \"$0\" <ZYMROUP.MAC", Mode::kBatch,
       5},
      {"macfix on the screen", "macfix", "exec \"$0\" <ZYMROUP.MAC", Mode::kScreen, 0},
      {"fonfix batch", "fonfix", "exec \"$0\" --batch <ZYMROUP.FON", Mode::kBatch, 0},
  };
  for (const auto& c : cases) {
    const std::string program = c.program;
    const bool macfix = program == "macfix";
    const std::string output = macfix ? "ZYMROUP.MAC" : "ZYMROUP.FON";
    ScratchDir dir;
    WriteInputs(dir);
    dir.Write(output, kBatchAnswers);
    SessionOptions options = OptionsFor(c.mode);
    options.stdin_bytes.clear();
    PtySession s(dir.path(), {"/bin/sh", "-c", c.command, ProgramPath(program)}, options);
    if (c.mode == Mode::kScreen) {
      ASSERT_TRUE(s.WaitForText("First Name")) << c.label;
      s.Type(kTypedAnswers);
    }
    ASSERT_TRUE(s.WaitForExit()) << c.label;
    EXPECT_EQ(s.exit_code(), c.code) << c.label << "\n" << s.Stderr();
    const std::string held = dir.Read(output);
    if (c.code == 5) {
      EXPECT_EQ(s.Stderr(), program + ": " + output + ": is also standard input; not written\n")
          << c.label;
      EXPECT_EQ(held, kBatchAnswers) << c.label;
    } else {
      EXPECT_EQ(s.Stderr(), "") << c.label;
      EXPECT_EQ(held.substr(0, macfix ? 14 : 12), macfix ? "Hello Jo Marsh" : "{Gull Point}")
          << c.label;
    }
  }
}

// ---- A terminal that hangs up --------------------------------------------

// Started as nohup starts it, with SIGHUP ignored, the program outlives its
// terminal: closed at a question, it says that the answers ended, as line
// mode always has, and exits with 1 (not the break key's 255).
TEST(HangUp, AtAQuestionTheAnswersHaveEnded) {
  const struct {
    Mode mode;
    const char* typed;  // before the hang-up
  } cases[] = {
      {Mode::kScreen, ""}, {Mode::kScreen, "Jo\rMar"}, {Mode::kLine, ""}, {Mode::kLine, "Jo\rMar"}};
  for (const auto& c : cases) {
    const std::string label =
        std::string(c.mode == Mode::kLine ? "line mode" : "screen") + ", typed '" + c.typed + "'";
    ScratchDir dir;
    WriteInputs(dir);
    PtySession s(dir.path(), {"/bin/sh", "-c", "trap '' HUP; exec \"$0\"", ProgramPath("macfix")},
                 OptionsFor(c.mode));
    ASSERT_TRUE(s.WaitForText("First Name")) << label;
    s.Type(c.typed);
    s.Settle();
    s.HangUp();
    ASSERT_TRUE(s.WaitForExit()) << label;
    EXPECT_EQ(s.exit_code(), 1) << label;
    EXPECT_EQ(s.Stderr(), "macfix: the terminal: ended before every question was answered\n")
        << label;
    EXPECT_EQ(dir.Read("ZYMROUP.MAC"), "") << label;
  }
}

// fonfix asks nothing: a hang-up while it works leaves it to finish. Its
// directory is a FIFO, read once to be counted and once more in the merge
// pass, where the terminal hangs up.
TEST(HangUp, FonfixGoesOnToTheEnd) {
  ScratchDir dir;
  dir.Write("ZYMRO1.FON", kUpdated);
  ASSERT_EQ(::mkfifo(dir.File("ZYMRO.FON").c_str(), 0600), 0);
  PtySession s(dir.path(), {"/bin/sh", "-c", "trap '' HUP; exec \"$0\"", ProgramPath("fonfix")});
  for (int pass = 1; pass <= 2; ++pass) {
    // The second open is the merge pass's, once its heading shows.
    if (pass == 2) {
      ASSERT_TRUE(s.WaitForText("Processing ZYMRO.FON"));
    }
    ASSERT_TRUE(WaitUntilWaitingOnFifo(s.pid())) << pass;
    if (pass == 2) s.HangUp();
    const int writer = OpenFifoWriter(dir.File("ZYMRO.FON"));
    ASSERT_GE(writer, 0) << pass;
    ASSERT_EQ(::write(writer, kOld, sizeof kOld - 1), static_cast<ssize_t>(sizeof kOld - 1));
    ::close(writer);
  }
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0) << s.Stderr();
  EXPECT_EQ(s.Stderr(), "");
  EXPECT_EQ(dir.Read("ZYMROUP.FON").substr(0, 12), "{Gull Point}");
}

// ---- Warnings after every ending but Ctrl-C's ------------------------------

#ifdef ZYMRO_FAULT_LIB
// One rule for every way a run ends: the warnings of what the inputs held
// follow the reason, whether the run was done, failed on a file or found a
// directory too large; only Ctrl-C ends it with nothing more said. Each
// input here holds LF bytes that end no DOS line.
TEST(WarningsAfterTheRun, FollowEveryEndingButCtrlCs) {
  const std::string kMacNoCr =
      "macfix: ZYMRO.MAC: no CR line ends; read as one DOS line (convert it with unix2dos)\n";
  const std::string kFonLf =
      "fonfix: ZYMRO.FON: LF line ends without CR; a DOS line ends only at CR (convert it with "
      "unix2dos)\n";
  std::string full_directory;
  for (int i = 1; i <= 300; ++i)
    full_directory += "{Board " + std::to_string(i) + "}+++0000000000\r\n";
  // One line over the table's length, counted to its end before anything
  // is loaded: its first line is cut, its second holds an LF.
  std::string long_directory = "{Long}+++0000000000 " + std::string(150, 'y') + "\r\n" +
                               "{LF}+++0000000000 a\nb\r\n";
  for (int i = 3; i <= 301; ++i)
    long_directory += "{Board " + std::to_string(i) + "}+++0000000000\r\n";
  const struct {
    const char* label;
    const char* program;
    Mode mode;
    const char* fault;        // ZYMRO_FAULT, or empty
    const char* distributed;  // fonfix: ZYMRO1.FON "full" or "long", or empty for the short one
    int code;
    std::string reason;  // before the warnings
    std::string warnings;
  } cases[] = {
      {"macfix done", "macfix", Mode::kBatch, "", "", 0, "", kMacNoCr},
      {"macfix disk full", "macfix", Mode::kBatch, "write:1:28", "", 101,
       "macfix: ZYMROUP.MAC: No space left on device\n", kMacNoCr},
      {"macfix device error", "macfix", Mode::kScreen, "write:1:5", "", 160,
       "macfix: ZYMROUP.MAC: Input/output error\n", kMacNoCr},
      {"macfix output lost", "macfix", Mode::kBatch, "stat:1:2", "", 1,
       "macfix: ZYMROUP.MAC: removed or renamed during the run; the output is lost\n", kMacNoCr},
      {"macfix Ctrl-C", "macfix", Mode::kScreen, "interrupt:3", "", 255, "", ""},
      {"fonfix done", "fonfix", Mode::kBatch, "", "", 0, "", kFonLf},
      {"fonfix directory too large", "fonfix", Mode::kBatch, "", "full", 201,
       "fonfix: ZYMROUP.FON: more than 300 lines with the unmatched entries of ZYMRO.FON\n",
       kFonLf},
      {"fonfix ZYMRO1.FON too long, found by the count", "fonfix", Mode::kBatch, "", "long", 201,
       "fonfix: ZYMRO1.FON: more than 300 lines\n",
       "fonfix: ZYMRO1.FON: LF line ends without CR; a DOS line ends only at CR (convert it with "
       "unix2dos)\n"
       "fonfix: ZYMRO1.FON: 1 line longer than 100 characters was cut (70 bytes dropped)\n"},
      {"fonfix disk full", "fonfix", Mode::kScreen, "write:1:28", "", 101,
       "fonfix: ZYMROUP.FON: No space left on device\n", kFonLf},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    dir.Write("ZYMRO.MAC", "Hello FORENAME\nplain\n");
    const std::string distributed = c.distributed;
    dir.Write("ZYMRO1.FON", distributed.empty()    ? std::string(kUpdated)
                            : distributed == "full" ? full_directory
                                                    : long_directory);
    dir.Write("ZYMRO.FON", "{Elsewhere}+++{1}====\nx\r\n");  // matches no entry
    SessionOptions options = OptionsFor(c.mode);
    options.environment.push_back(std::string("LD_PRELOAD=") + ZYMRO_FAULT_LIB);
    options.environment.push_back(std::string("LD_LIBRARY_PATH=") + ZYMRO_FAULT_LIB_DIR);
    if (c.fault[0] != '\0') options.environment.push_back(std::string("ZYMRO_FAULT=") + c.fault);
    std::vector<std::string> argv = {ProgramPath(c.program)};
    if (c.mode == Mode::kBatch) argv.push_back("--batch");
    PtySession s(dir.path(), argv, options);
    if (c.mode == Mode::kScreen && std::string(c.program) == "macfix") {
      ASSERT_TRUE(s.WaitForText("First Name")) << c.label;
      s.Type(kTypedAnswers);
    }
    ASSERT_TRUE(s.WaitForExit()) << c.label;
    EXPECT_EQ(s.exit_code(), c.code) << c.label;
    EXPECT_EQ(s.Stderr(), c.reason + c.warnings) << c.label;
  }
}
#endif

// ---- A terminal that cannot be opened by name ------------------------------

#ifdef ZYMRO_FAULT_LIB
// Where /dev/tty cannot be opened (here its open fails, as in a container
// that has no node for it) but standard input or output is the controlling
// terminal, the screen or the lines are shown on that: on the stream itself
// when it is open for reading and writing, for opening it again by name
// (under /proc) is refused where the terminal belongs to another user, as
// after su or setpriv; a stream open for writing only is opened again by
// name. Without a controlling terminal (setsid, as su -c leaves a run) the
// run is a batch run, and says why once when standard input is a terminal,
// where answers could otherwise be typed blind.
TEST(TerminalByName, CannotBeOpenedStandardStreamsServeOrTheBatchRunSaysWhy) {
  const std::string kNoTty = std::string(": /dev/tty: ") + std::strerror(ENXIO);
  const struct {
    const char* label;
    const char* program;
    Mode mode;
    bool new_session;    // started by setsid: no controlling terminal
    bool stdin_is_file;  // the answers in a file, not the terminal
    const char* shown;   // what the run shows, or empty for a batch run
    std::string err;
    const char* stdout_to = "";    // the shell's redirection of standard output
    const char* refused = "1+:";   // which opens by name fail: all, or only /dev/tty
    int error = ENXIO;             // and how
  } cases[] = {
      {"screen on standard input", "macfix", Mode::kScreen, false, false, "First Name", ""},
      {"screen on standard input, another user's terminal", "macfix", Mode::kScreen, false, false,
       "First Name", "", "", "1+:", EACCES},
      {"screen on standard output", "macfix", Mode::kScreen, false, true, "First Name", "",
       " 1<>/dev/tty"},
      {"screen on standard output open for writing only", "macfix", Mode::kScreen, false, true,
       "First Name", "", " >/dev/tty", "1:"},
      {"lines on standard input", "macfix", Mode::kLine, false, false, "First Name", ""},
      {"lines on standard input, another user's terminal", "macfix", Mode::kLine, false, false,
       "First Name", "", "", "1+:", EACCES},
      {"fonfix screen", "fonfix", Mode::kScreen, false, false, "Phone Update Program", ""},
      {"no controlling terminal", "macfix", Mode::kScreen, true, false, "",
       "macfix" + kNoTty + "; reading the answers from standard input\n"},
      {"no controlling terminal, line mode", "macfix", Mode::kLine, true, false, "",
       "macfix" + kNoTty + "; reading the answers from standard input\n"},
      {"fonfix without a controlling terminal", "fonfix", Mode::kScreen, true, false, "",
       "fonfix" + kNoTty + "; nothing is drawn\n"},
      {"no controlling terminal, answers in a file", "macfix", Mode::kScreen, true, true, "", ""},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    WriteInputs(dir);
    SessionOptions options = OptionsFor(c.mode);
    if (c.stdin_is_file) {
      options.stdin_from_terminal = false;
      options.stdin_bytes = kBatchAnswers;
    }
    // The shell opens /dev/tty for a standard output that is the terminal
    // before the program, whose opens of it fail, is started.
    const std::string command =
        std::string("exec ") + (c.new_session ? "setsid -w " : "") +
        "env LD_PRELOAD=\"$1\" LD_LIBRARY_PATH=\"$2\" ZYMRO_FAULT=ttyopen:" + c.refused +
        std::to_string(c.error) + " \"$0\"" + c.stdout_to;
    PtySession s(dir.path(), {"/bin/sh", "-c", command, ProgramPath(c.program), ZYMRO_FAULT_LIB,
                  ZYMRO_FAULT_LIB_DIR},
                 options);
    const bool macfix = std::string(c.program) == "macfix";
    if (c.shown[0] != '\0') {
      ASSERT_TRUE(s.WaitForText(c.shown)) << c.label;
      if (macfix) s.Type(kTypedAnswers);
    } else if (macfix && !c.stdin_is_file) {
      s.Type(kBatchAnswers);  // lines of standard input, the terminal's own
    }
    ASSERT_TRUE(s.WaitForExit()) << c.label;
    EXPECT_EQ(s.exit_code(), 0) << c.label << "\n" << s.Stderr();
    EXPECT_EQ(s.Stderr(), c.err) << c.label;
    const std::string written = dir.Read(macfix ? "ZYMROUP.MAC" : "ZYMROUP.FON");
    EXPECT_EQ(written.substr(0, macfix ? 14 : 12), macfix ? "Hello Jo Marsh" : "{Gull Point}")
        << c.label;
    if (!c.new_session) {
      EXPECT_TRUE(s.SettingsRestored()) << c.label;
    }
  }
}
#endif

// ---- Few descriptors ---------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// With only a few descriptors allowed, every run on the terminal ends with
// error 4 and says which file could not be opened, the terminal given back.
// In the sanitizer tree the runtime's check of an object's type probes
// memory through a pipe of its own (pipe2 without flags; the programs make
// theirs with O_CLOEXEC and O_NONBLOCK): where that pipe cannot be made the
// runtime reports the object as invalid, which is its own want of
// descriptors, shown here by the probe that failed just before.
TEST(FewDescriptors, EndWithError4OrTheSanitizersOwnProbeFails) {
  const struct {
    const char* program;
    int descriptors;
  } cases[] = {{"macfix", 4}, {"macfix", 5}, {"macfix", 6}, {"macfix", 7},
               {"fonfix", 5}, {"fonfix", 6}, {"fonfix", 7}, {"fonfix", 8}};
  for (const auto& c : cases) {
    const std::string label = std::string(c.program) + " with " + std::to_string(c.descriptors);
    ScratchDir dir;
    WriteInputs(dir);
    const std::string limit = "prlimit --nofile=" + std::to_string(c.descriptors) + ":" +
                              std::to_string(c.descriptors) + " \"$0\"";
    // Only the three standard streams are handed on.
    const std::string command = std::string("exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; exec ") +
                                (kSanitized ? "strace -f -o trace -e trace=pipe,pipe2 " : "") +
                                limit;
    PtySession s(dir.path(), {"/bin/sh", "-c", command, ProgramPath(c.program)});
    ASSERT_TRUE(s.WaitForExit()) << label;
    if (kSanitized && s.exit_code() != 4) {
      const std::string trace = dir.Read("trace");
      bool probe_failed = false;
      for (std::size_t at = 0; at < trace.size();) {
        const std::size_t end = std::min(trace.find('\n', at), trace.size());
        const std::string line = trace.substr(at, end - at);
        probe_failed |= line.find("pipe2(") != std::string::npos &&
                        line.find(", 0)") != std::string::npos &&
                        line.find("= -1 EMFILE") != std::string::npos;
        at = end + 1;
      }
      EXPECT_TRUE(probe_failed) << label << "\n" << trace << s.Stderr();
      EXPECT_NE(s.Stderr().find("invalid vptr"), std::string::npos) << label << "\n" << s.Stderr();
      continue;
    }
    EXPECT_EQ(s.exit_code(), 4) << label << "\n" << s.Stderr();
    EXPECT_TRUE(s.SettingsRestored()) << label;
    EXPECT_TRUE(IsReportLine(s.Stdout(), 4)) << label;
    EXPECT_NE(s.Stderr().find(": Too many open files\n"), std::string::npos) << label << "\n"
                                                                             << s.Stderr();
  }
}

// ---- The sync before an exit code of 0 ------------------------------------

// Whether strace can trace a program here (installed, and tracing allowed).
bool StraceWorks() { return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0; }

// Every run that ends with 0 has synced its output first, answers taken or
// rejected: the traced run's syncs, each with the path of what it synced.
TEST(SyncBeforeSuccess, TheOutputIsSyncedWhetherTheAnswersAreTakenOrRejected) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  const std::string rejected = SampleAnswers().Set("Confirmation", "n").Batch();
  const struct {
    const char* label;
    std::string answers;
    std::string summary;
  } cases[] = {
      {"taken", kBatchAnswers, "macfix: ZYMROUP.MAC written: 2 lines, 2 placeholders filled\n"},
      {"rejected", rejected, "macfix: answers rejected; ZYMROUP.MAC left empty\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    WriteInputs(dir);
    SessionOptions options = OptionsFor(Mode::kBatch);
    options.stdin_bytes = c.answers;
    PtySession s(
        dir.path(),
        {"/bin/sh", "-c",
         "exec strace -f -y -e trace=fdatasync,fsync,sync,syncfs -o trace \"$0\" --batch -v",
         ProgramPath("macfix")},
        options);
    ASSERT_TRUE(s.WaitForExit()) << c.label;
    EXPECT_EQ(s.exit_code(), 0) << c.label;
    EXPECT_EQ(s.Stderr(), c.summary) << c.label;
    const std::string trace = dir.Read("trace");
    const std::string synced = "fdatasync(";
    const std::string output = "/ZYMROUP.MAC>) = 0";
    const std::size_t at = trace.find(output);
    EXPECT_NE(at, std::string::npos) << c.label << "\n" << trace;
    EXPECT_NE(trace.rfind(synced, at), std::string::npos) << c.label << "\n" << trace;
    EXPECT_EQ(trace.find(output, at + 1), std::string::npos) << "synced once\n" << trace;
  }
}

}  // namespace
}  // namespace zymro::testing
