#include "start/program.h"

#include <fcntl.h>
#include <getopt.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/charset.h"
#include "base/visible_text.h"
#include "base/write_all.h"
#include "files/checked_file.h"
#include "files/file_errors.h"
#include "files/open_inputs.h"
#include "files/text_file.h"
#include "run/run_control.h"
#include "terminal/batch_terminal.h"
#include "terminal/line_terminal.h"
#include "terminal/tty_terminal.h"

namespace zymro {
namespace {

// What --version says after the package's version and the program's own.
const char kVersionNotice[] =
    "Copyright (C) 2026 the zymrofix authors\n"
    "License MIT: <https://opensource.org/licenses/MIT>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

TtyTerminal g_tty;
LineTerminal g_line;
BatchTerminal g_batch(STDIN_FILENO);
// The control of the run: the console and the file layer end the run
// through it, and it gives back whichever terminal the run holds.
RunControl g_run;
// The one console of the run, built in place on the terminal chosen.
alignas(Console) unsigned char g_console_storage[sizeof(Console)];
Console* g_console = nullptr;

Console& MakeConsole(Terminal& terminal) {
  g_console = new (g_console_storage) Console(terminal, g_run);
  return *g_console;
}

// The screen is given back showing the console's last frame.
class HeldScreen final : public RunControl::HeldTerminal {
 public:
  void GiveBack() override {
    if (g_console != nullptr) g_console->Present();
    g_tty.Restore();
  }
};
HeldScreen g_held_screen;

// Line mode gives back the terminal's settings; nothing is drawn.
class HeldLines final : public RunControl::HeldTerminal {
 public:
  void GiveBack() override { g_line.Restore(); }
};
HeldLines g_held_lines;

// A write past the file-size limit fails with EFBIG and a write to a stream
// whose reader has gone fails with EPIPE; either is then reported as any
// failed write is, instead of ending the process by a signal.
void IgnoreWriteSignals() {
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
}

// Writes all of the text; returns 0 or the errno of the failed write.
int Say(int fd, const char* text) {
  return WriteAll(fd, text, static_cast<int>(std::strlen(text)));
}

// Standard output's text for --help and --version; a failed write is an
// error, as it is for every standard tool. A standard output that was closed
// at start (and now stands on /dev/null) fails as a write to it would have.
int Answer(const char* name, const char* const* parts, bool output_closed) {
  int error = output_closed ? EBADF : 0;
  for (; *parts != nullptr && error == 0; ++parts) error = Say(STDOUT_FILENO, *parts);
  if (error == 0) return 0;
  MessageLine line;
  line.Own(name).Own(": write error: ").Own(std::strerror(error));
  line.WriteTo(STDERR_FILENO);
  return 1;
}

// ---- The options ---------------------------------------------------------

constexpr int kBatchOption = 256;  // a long option without a letter

const option kLongOptions[] = {
    {"batch", no_argument, nullptr, kBatchOption},
    {"directory", required_argument, nullptr, 'C'},
    {"help", no_argument, nullptr, 'h'},
    {"verbose", no_argument, nullptr, 'v'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
// "+": the options end at the first argument that is none, so that the
// element getopt works on is always the one at optind; ":": a missing
// argument is told apart from a wrong option.
const char kShortOptions[] = "+:C:hvV";

struct Options {
  bool help = false;
  bool version = false;
  bool batch = false;
  bool verbose = false;
  bool directory = false;  // one -C or more
};

// A wrong command line: the line that says what is wrong, the hint, exit
// code 1.
int WrongUsage(const char* name, MessageLine& line) {
  line.WriteTo(STDERR_FILENO);
  MessageLine hint;
  hint.Own("Try '").Own(name).Own(" --help' for more information.");
  hint.WriteTo(STDERR_FILENO);
  return 1;
}

// What getopt found wrong ('?' or ':') in the element it worked on, said in
// getopt's own words. getopt itself says nothing (opterr is 0): its messages
// would go through stdio and repeat the argument raw.
int OptionError(const char* name, int result, const char* element) {
  MessageLine line;
  line.Own(name).Own(": ");
  const bool long_option = element != nullptr && element[0] == '-' && element[1] == '-';
  if (!long_option) {
    const unsigned char letter = static_cast<unsigned char>(optopt);
    line.Own(result == ':' ? "option requires an argument -- '" : "invalid option -- '");
    line.Outside(Text(&letter, 1)).Own("'");
    return WrongUsage(name, line);
  }
  // The long options that begin with the name as typed (up to an "="); an
  // exact name is the one meant.
  const char* typed = element + 2;
  const std::size_t typed_length = std::strcspn(typed, "=");
  const option* found = nullptr;
  int matches = 0;
  for (const option* o = kLongOptions; o->name != nullptr; ++o) {
    if (std::strncmp(o->name, typed, typed_length) != 0) continue;
    found = o;
    ++matches;
    if (std::strlen(o->name) == typed_length) {
      matches = 1;
      break;
    }
  }
  if (result == ':' && found != nullptr) {
    line.Own("option '--").Own(found->name).Own("' requires an argument");
  } else if (matches == 1 && typed[typed_length] == '=') {
    line.Own("option '--").Own(found->name).Own("' doesn't allow an argument");
  } else if (matches > 1) {
    line.Own("option '").Outside(element).Own("' is ambiguous; possibilities:");
    for (const option* o = kLongOptions; o->name != nullptr; ++o)
      if (std::strncmp(o->name, typed, typed_length) == 0) line.Own(" '--").Own(o->name).Own("'");
  } else {
    line.Own("unrecognized option '").Outside(element).Own("'");
  }
  return WrongUsage(name, line);
}

// Reads the command line into options; returns -1 when it is right, or the
// exit code after saying what is wrong.
int ReadOptions(int argc, char** argv, const char* name, Options& options) {
  opterr = 0;
  optind = 0;  // from the start, whatever ran before
  for (;;) {
    const int at = optind > 0 ? optind : 1;
    const char* element = at < argc ? argv[at] : nullptr;
    const int result = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    if (result == -1) break;
    switch (result) {
      case 'C': options.directory = true; break;
      case 'h': options.help = true; break;
      case 'v': options.verbose = true; break;
      case 'V': options.version = true; break;
      case kBatchOption: options.batch = true; break;
      default: return OptionError(name, result, element);
    }
  }
  if (optind < argc) {
    MessageLine line;
    line.Own(name).Own(": extra operand '").Outside(argv[optind]).Own("'");
    return WrongUsage(name, line);
  }
  return -1;
}

// Works in each directory of -C in turn, as if started there; one that
// cannot be entered ends the run with its report line.
void ChangeDirectories(int argc, char** argv, const ProgramInfo& info) {
  optind = 0;
  for (int result; (result = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr)) != -1;) {
    if (result != 'C' || ::chdir(optarg) == 0) continue;
    const int error = errno;
    // An empty name would leave nothing before the colon.
    NoteFailure(Text(optarg[0] != '\0' ? optarg : "''"),
                Text("cannot change to this directory: ") + Text(std::strerror(error)));
    g_run.EndWithRunTimeError(ErrorNumberFor(FileOperation::kChangeDirectory, error),
                              info.change_directory);
  }
}

// A terminal that cannot place the cursor gets lines of plain text.
bool TerminalIsDumb() {
  const char* type = std::getenv("TERM");
  return type == nullptr || type[0] == '\0' || std::strcmp(type, "dumb") == 0;
}

const char kTerminalName[] = "/dev/tty";

// Where the controlling terminal is found: a name to open, or where the
// name is null a descriptor already open on it.
struct TerminalPlace {
  const char* path;
  int descriptor;
};

// The controlling terminal where /dev/tty cannot be opened (a container that
// binds /dev/null over it, no node for it in /dev): standard input or output
// when it is that terminal. A stream open for reading and writing is used as
// it is, duplicated: opening the device again by name, through /proc, is
// refused where it belongs to another user (after su or setpriv), though
// the stream serves. One open one way only is opened again through /proc.
// Neither name nor descriptor when neither stream is the terminal.
TerminalPlace StandardStreamAsTerminal() {
  const pid_t session = ::getsid(0);
  const char* reopen = nullptr;
  const int streams[] = {STDIN_FILENO, STDOUT_FILENO};
  for (const int fd : streams) {
    if (::isatty(fd) == 0 || ::tcgetsid(fd) != session) continue;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR) return {nullptr, fd};
    if (reopen == nullptr) reopen = fd == STDIN_FILENO ? "/proc/self/fd/0" : "/proc/self/fd/1";
  }
  return {reopen, -1};
}

// Opens the terminal through open_at, at /dev/tty or else at the place
// above; returns 0, or the errno of /dev/tty's failure.
template <typename OpenAt>
int OpenTerminal(OpenAt open_at) {
  const int error = open_at(kTerminalName, -1);
  if (error == 0) return 0;
  const TerminalPlace other = StandardStreamAsTerminal();
  if (other.path == nullptr && other.descriptor < 0) return error;
  return open_at(other.path, other.descriptor) == 0 ? 0 : error;
}

// A run that becomes a batch run for want of a terminal while standard
// input is one (no controlling terminal, as under su -c, or one that cannot
// be opened) says so once, so that answers are not typed blind.
void SayWhyBatch(const ProgramInfo& info, int error) {
  if (::isatty(STDIN_FILENO) == 0) return;
  MessageLine line;
  line.Own(info.name).Own(": ").Own(kTerminalName).Own(": ").Own(std::strerror(error));
  line.Own(info.asks ? "; reading the answers from standard input" : "; nothing is drawn");
  line.WriteTo(STDERR_FILENO);
}

// Runs the program on the terminal it was started on: as lines of plain
// text where the terminal cannot place the cursor, on the screen anywhere
// else. Returns false, having run nothing, when the terminal cannot be
// opened (no controlling terminal: cron, setsid, a CI job), and, in place of
// line mode, for a program that asks nothing: with nothing to draw either,
// it runs as a batch run does.
bool RunOnTerminal(const ProgramInfo& info) {
  Terminal* terminal = nullptr;
  if (TerminalIsDumb()) {
    if (!info.asks) return false;
    if (const int error = OpenTerminal(
            [](const char* path, int descriptor) { return g_line.Open(path, descriptor); });
        error != 0) {
      SayWhyBatch(info, error);
      return false;
    }
    g_run.SetHeldTerminal(&g_held_lines);
    terminal = &g_line;
  } else {
    if (const int error = OpenTerminal([&info](const char* path, int descriptor) {
          return g_tty.Open(info.name, path, descriptor);
        });
        error != 0) {
      SayWhyBatch(info, error);
      return false;
    }
    g_run.SetHeldTerminal(&g_held_screen);
    terminal = &g_tty;
  }
  Console& console = MakeConsole(*terminal);
  // A file read or wait that blocks looks for the break key too.
  g_run.SetBreakCheck(&console);
  info.run(console);
  return true;
}

}  // namespace

int ProgramMain(int argc, char** argv, const ProgramInfo& info) {
  SetCurrentRun(&g_run);
  // A run that ends with its inputs open still warns of what they held.
  g_run.SetEndNotes(NoteWhatTheOpenInputsRead);
  // First of all, while the heap may still be used: the locale's character
  // set, which the messages below follow as well as the terminal.
  SetUpTerminalCharset();
  SetProgramName(info.name);
  IgnoreWriteSignals();
  // A standard stream that was closed at start would hand its number to the
  // next file opened, and the report line would land in that file.
  bool closed[STDERR_FILENO + 1] = {};
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    closed[fd] = ::fcntl(fd, F_GETFD) < 0;
    if (closed[fd]) ::open("/dev/null", O_RDWR);
  }
  Options options;
  if (const int code = ReadOptions(argc, argv, info.name, options); code >= 0) return code;
  if (options.help) {
    const char* const text[] = {info.help, nullptr};
    return Answer(info.name, text, closed[STDOUT_FILENO]);
  }
  if (options.version) {
    // The GNU form, "macfix (zymrofix) 1.0.0", then the version the
    // program's screens show.
    const char* const text[] = {info.name, " (" ZYMRO_PACKAGE ") " ZYMRO_PACKAGE_VERSION "\n",
                                "The program's own version: ", info.version, "\n",
                                kVersionNotice, nullptr};
    return Answer(info.name, text, closed[STDOUT_FILENO]);
  }
  if (options.directory) ChangeDirectories(argc, argv, info);
  SetVerbose(options.verbose);
  // A batch run, asked for or for want of a terminal: nothing is drawn and
  // no terminal is touched.
  if (options.batch || !RunOnTerminal(info)) {
    // A program that asks reads its answers from standard input: an output
    // that is standard input would be emptied before they are read.
    if (info.asks) NoteStandardInputRead();
    info.run(MakeConsole(g_batch));
  }
  g_run.EndProgram(0);
}

}  // namespace zymro
