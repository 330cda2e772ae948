// Runs the programs' start (ProgramMain) on any command line and checks what
// it does against a plain model of the option rules the manual pages and
// --help give: "--" ends the options, and so does the first argument that is
// none; a long option may be cut to any beginning that names one option
// only (an exact name wins); "--directory" takes its argument after "=" or
// as the next argument, a long option without one refuses "=VALUE"; short
// options group ("-vC DIR", "-CDIR"); -C applies its directories in turn; the
// first thing wrong ends the run with its message, the hint and exit code 1;
// --help comes before --version, both before the run. The run itself is a
// stand-in that notes where it started and a summary, so that a verbose run
// says it, and opens "PROBE.MAC" as the programs open their inputs (through
// the real file calls and the letter-case search): found, as "probe.mac",
// only where the scratch folder holds it, so only when the run starts there.
//
// The input: the arguments after the program's name, each ended by a NUL
// byte (the last one by the end of the input), at most 12 of them, any bytes.
// The locale is C, so a message escapes every byte of outside text that is
// not printable ASCII. The -C names are tried in a scratch folder holding the folders "a" and
// "a/b" and the file "f", so that a name is found, missing or no folder.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/file_errors.h"
#include "files/text_file.h"
#include "run/run_control.h"
#include "run/run_end.h"
#include "run/run_notes.h"
#include "start/program.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

struct RunEnded {
  int code;
};
[[noreturn]] void ThrowExit(int code) { throw RunEnded{code}; }

const char kHelp[] = "Usage: macfix [OPTION]...\n";
const char kSummary[] = "the stand-in ran";
// The longest line a message holds (MessageLine's capacity).
constexpr std::size_t kLongestLine = 2200;
// The longest name a reason is sure to hold whole.
constexpr std::size_t kWholeName = 255;

std::string g_scratch;
int g_started_in = -1;  // the folder libFuzzer was started in, given back after each run
std::string g_ran_in;  // where the stand-in run started; empty when it did not
bool g_ran = false;
int g_probe_error = -1;  // what opening PROBE.MAC gave the stand-in run

void StandInRun(zymro::Console&) {
  g_ran = true;
  char where[4096];
  Check(::getcwd(where, sizeof where) != nullptr);
  g_ran_in = where;
  zymro::TextFile probe;
  g_probe_error = zymro::OpenForReading(probe, zymro::Text("PROBE.MAC"));
  if (g_probe_error == 0) {
    // Found in the scratch folder: its line reads back, an output of the
    // input's own name is refused while it is open, and another is made.
    unsigned char line[8];
    int length = 0;
    Check(zymro::ReadBytes(probe, line, sizeof line, length) == 0 && length == 1 && line[0] == 'a');
    zymro::TextFile out;
    Check(zymro::CreateForWriting(out, zymro::Text("probe.mac")) == zymro::kAccessDenied);
    Check(zymro::CreateForWriting(out, zymro::Text("PROBE.OUT")) == 0);
    Check(zymro::WriteString(out, zymro::Text("b\r\n")) == 0 && zymro::CloseFile(out) == 0);
    Check(::unlink("PROBE.OUT") == 0);
    Check(zymro::CloseFile(probe) == 0);
  }
  zymro::ClearFailureNote();
  zymro::NoteSummary(zymro::Text(kSummary));
}

const zymro::ProgramInfo kInfo = {
    .name = "macfix",
    .run = StandInRun,
    .version = "1.02",
    .help = kHelp,
    .change_directory = {0x1C3E, 0x0042},
    .asks = false,  // never a terminal: what runs is a batch run
};

// A file in memory standing in for standard output or error, emptied for
// each run.
struct Capture {
  int fd = -1;
  int saved = -1;
  int target = -1;
  void Start(int which) {
    if (fd < 0) fd = ::memfd_create("capture", MFD_CLOEXEC);
    if (saved < 0) saved = ::fcntl(which, F_DUPFD_CLOEXEC, 200);
    target = which;
    Check(fd >= 0 && saved >= 0 && ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0);
    ::dup2(fd, which);
  }
  std::string Stop() {
    ::dup2(saved, target);
    std::string bytes;
    char buffer[4096];
    Check(::lseek(fd, 0, SEEK_SET) == 0);
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
    return bytes;
  }
};

// ---- The model -------------------------------------------------------------

struct LongOption {
  const char* name;
  bool takes_argument;
  char meaning;  // the short option it is, or 'b' for --batch
};
const LongOption kLongOptions[] = {
    {"batch", false, 'b'}, {"directory", true, 'C'}, {"help", false, 'h'},
    {"verbose", false, 'v'}, {"version", false, 'V'},
};

struct Expected {
  std::string wrong;  // the message of a wrong command line, without the program's name
  bool help = false, version = false, verbose = false;
  std::vector<std::string> directories;
};

// The length of the well-formed UTF-8 character at the start of text, or 0.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t k) {
    return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0;
  };
  const unsigned char lead = byte(0);
  const auto follows = [&](std::size_t k, unsigned char low = 0x80, unsigned char high = 0xbf) {
    return byte(k) >= low && byte(k) <= high;
  };
  if (lead >= 0xc2 && lead <= 0xdf) return follows(1) ? 2 : 0;
  if (lead == 0xe0) return follows(1, 0xa0) && follows(2) ? 3 : 0;
  if (lead == 0xed) return follows(1, 0x80, 0x9f) && follows(2) ? 3 : 0;
  if (lead >= 0xe1 && lead <= 0xef) return follows(1) && follows(2) ? 3 : 0;
  if (lead == 0xf0) return follows(1, 0x90) && follows(2) && follows(3) ? 4 : 0;
  if (lead >= 0xf1 && lead <= 0xf3) return follows(1) && follows(2) && follows(3) ? 4 : 0;
  if (lead == 0xf4) return follows(1, 0x80, 0x8f) && follows(2) && follows(3) ? 4 : 0;
  return 0;
}

bool IsC1(unsigned char c) { return c >= 0x80 && c < 0xa0; }

// Outside text as a message shows it to a reader in the C locale: printable
// ASCII and the bytes from 160 on as they are, the backslash doubled, tab,
// line feed and carriage return as \t \n \r, the other control bytes and
// DEL in octal, the bytes 128 to 159 (C1 controls) in hexadecimal, and a
// UTF-8 character that holds one of those in hexadecimal whole.
std::string Visible(const std::string& text) {
  std::string shown;
  char escape[8];
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '\\') {
      shown += "\\\\";
    } else if (c == '\t' || c == '\n' || c == '\r') {
      shown += c == '\t' ? "\\t" : c == '\n' ? "\\n" : "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      shown += escape;
    } else if (c < 0x80) {
      shown += static_cast<char>(c);
    } else {
      std::size_t whole = Utf8Length(text, at);
      bool holds_c1 = false;
      for (std::size_t k = 1; k < whole; ++k)
        holds_c1 = holds_c1 || IsC1(static_cast<unsigned char>(text[at + k]));
      if (!holds_c1) whole = 1;
      if (whole == 1 && !IsC1(c)) {
        shown += static_cast<char>(c);
        continue;
      }
      for (std::size_t k = 0; k < whole; ++k) {
        std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[at + k]));
        shown += escape;
      }
      at += whole - 1;
    }
  }
  return shown;
}

// Notes what is wrong; the first wrong thing is the one told.
void Wrong(Expected& e, const std::string& message) { e.wrong = message; }

Expected Model(const std::vector<std::string>& args) {
  Expected e;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') break;  // the first argument that is no option
    if (arg[1] == '-') {
      const std::string rest = arg.substr(2);
      const std::size_t equals = rest.find('=');
      const std::string typed = rest.substr(0, equals);
      std::vector<const LongOption*> found;
      for (const LongOption& o : kLongOptions) {
        if (std::string(o.name).compare(0, typed.size(), typed) != 0) continue;
        if (typed == o.name) {
          found = {&o};
          break;
        }
        found.push_back(&o);
      }
      if (found.empty()) {
        Wrong(e, "unrecognized option '" + Visible(arg) + "'");
        return e;
      }
      if (found.size() > 1) {
        std::string message = "option '" + Visible(arg) + "' is ambiguous; possibilities:";
        for (const LongOption* o : found) message += std::string(" '--") + o->name + "'";
        Wrong(e, message);
        return e;
      }
      const LongOption& o = *found[0];
      if (!o.takes_argument && equals != std::string::npos) {
        Wrong(e, std::string("option '--") + o.name + "' doesn't allow an argument");
        return e;
      }
      if (o.takes_argument) {
        if (equals != std::string::npos) {
          e.directories.push_back(rest.substr(equals + 1));
        } else if (i + 1 < args.size()) {
          e.directories.push_back(args[++i]);
        } else {
          Wrong(e, std::string("option '--") + o.name + "' requires an argument");
          return e;
        }
        continue;
      }
      e.help |= o.meaning == 'h';
      e.verbose |= o.meaning == 'v';
      e.version |= o.meaning == 'V';
      continue;
    }
    for (std::size_t at = 1; at < arg.size(); ++at) {
      const char letter = arg[at];
      if (letter == 'h') {
        e.help = true;
      } else if (letter == 'v') {
        e.verbose = true;
      } else if (letter == 'V') {
        e.version = true;
      } else if (letter == 'C') {
        if (at + 1 < arg.size()) {
          e.directories.push_back(arg.substr(at + 1));
        } else if (i + 1 < args.size()) {
          e.directories.push_back(args[++i]);
        } else {
          Wrong(e, "option requires an argument -- 'C'");
          return e;
        }
        break;
      } else {
        Wrong(e, "invalid option -- '" + Visible(std::string(1, letter)) + "'");
        return e;
      }
    }
  }
  if (i < args.size()) Wrong(e, "extra operand '" + Visible(args[i]) + "'");
  return e;
}

// Where the directories lead, tried in turn from the scratch folder: the
// folder reached, or the first that cannot be entered and why.
struct Reached {
  std::string folder;
  std::string failed;
  int error = 0;
};

Reached TryDirectories(const std::vector<std::string>& directories) {
  Reached reached;
  for (const std::string& name : directories) {
    if (::chdir(name.c_str()) != 0) {
      reached.failed = name;
      reached.error = errno;
      break;
    }
  }
  char where[4096];
  Check(::getcwd(where, sizeof where) != nullptr);
  reached.folder = where;
  Check(::chdir(g_scratch.c_str()) == 0);
  return reached;
}

// The scratch folder goes when the process ends.
void RemoveScratch() {
  for (const char* name : {"/f", "/probe.mac"}) ::unlink((g_scratch + name).c_str());
  for (const char* name : {"/a/b", "/a", ""}) ::rmdir((g_scratch + name).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::unsetenv("TERM");
  // A locale that tells no character set: outside text in messages takes the
  // safe reading, every byte outside ASCII escaped.
  ::setenv("LC_ALL", "C", 1);
  ::unsetenv("POSIXLY_CORRECT");
  char pattern[] = "/tmp/zymro-command-line-XXXXXX";
  Check(::mkdtemp(pattern) != nullptr);
  g_scratch = pattern;
  std::atexit(RemoveScratch);
  g_started_in = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  Check(g_started_in >= 0 && ::chdir(g_scratch.c_str()) == 0);
  char resolved[4096];  // as getcwd names it, whatever links lead to it
  Check(::getcwd(resolved, sizeof resolved) != nullptr);
  g_scratch = resolved;
  Check(::mkdir("a", 0755) == 0 && ::mkdir("a/b", 0755) == 0);
  const int file = ::open("f", O_WRONLY | O_CREAT | O_EXCL, 0644);
  Check(file >= 0 && ::close(file) == 0);
  const int probe = ::open("probe.mac", O_WRONLY | O_CREAT | O_EXCL, 0644);
  Check(probe >= 0 && ::write(probe, "a\r\n", 3) == 3 && ::close(probe) == 0);
  // The first start makes the run its own; from then on its ends come back
  // here instead of ending the process.
  char name[] = "macfix";
  char help[] = "--help";
  char* argv[] = {name, help, nullptr};
  Capture out;
  out.Start(STDOUT_FILENO);
  Check(zymro::ProgramMain(2, argv, kInfo) == 0);
  Check(out.Stop() == kHelp);
  // The run in force is ProgramMain's own, an object that is not const.
  const_cast<zymro::RunControl&>(zymro::CurrentRun()).SetExitFunction(ThrowExit);
  Check(::fchdir(g_started_in) == 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string arg;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != 0) {
      arg += static_cast<char>(data[i]);
      continue;
    }
    args.push_back(arg);
    arg.clear();
  }
  if (size > 0 && data[size - 1] != 0) args.push_back(arg);
  if (args.size() > 12) return -1;

  const Expected expected = Model(args);
  Check(::chdir(g_scratch.c_str()) == 0);
  const Reached reached = TryDirectories(expected.directories);

  std::vector<std::string> storage = args;
  storage.insert(storage.begin(), "macfix");
  std::vector<char*> argv;
  for (std::string& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  zymro::ClearFailureNote();
  zymro::ClearWarnings();
  zymro::ClearSummary();
  g_ran = false;
  g_ran_in.clear();
  g_probe_error = -1;
  static Capture out, err;  // made once: a file a run would leak every input
  out.Start(STDOUT_FILENO);
  err.Start(STDERR_FILENO);
  int code = -1;
  try {
    code = zymro::ProgramMain(static_cast<int>(argv.size() - 1), argv.data(), kInfo);
  } catch (const RunEnded& ended) {
    code = ended.code + 1000;  // ended through the run, not returned
  }
  const std::string said = err.Stop();
  const std::string written = out.Stop();
  Check(::fchdir(g_started_in) == 0);

  if (!expected.wrong.empty()) {
    Check(code == 1 && !g_ran && written.empty());
    const std::string hint = "Try 'macfix --help' for more information.\n";
    const std::string line = "macfix: " + expected.wrong;
    if (line.size() <= kLongestLine) {
      Check(said == line + "\n" + hint);
    } else {
      // Cut to the longest line a message holds: the outside text ends
      // early, never inside the form of one byte or character, and the
      // program's own words after it may still fit.
      Check(said.size() > hint.size() + 1);
      const std::string got = said.substr(0, said.size() - hint.size() - 1);
      std::size_t same = 0;
      while (same < got.size() && got[same] == line[same]) ++same;
      Check(got.size() <= kLongestLine && same + 100 >= got.size() && same + 120 >= kLongestLine &&
            said.compare(got.size(), 1 + hint.size(), "\n" + hint) == 0);
    }
    return 0;
  }
  if (expected.help || expected.version) {
    if (expected.help)
      Check(code == 0 && written == kHelp && said.empty() && !g_ran);
    else
      // The package's version after the name, then the program's own.
      Check(code == 0 && written.compare(0, 18, "macfix (zymrofix) ") == 0 &&
            written.find("\nThe program's own version: 1.02\n") != std::string::npos &&
            said.empty() && !g_ran);
    // The same text to a full disk: a write error, exit code 1.
    static const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    Check(full >= 0);
    const int saved = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 200);
    ::dup2(full, STDOUT_FILENO);
    err.Start(STDERR_FILENO);
    const int failed = zymro::ProgramMain(static_cast<int>(argv.size() - 1), argv.data(), kInfo);
    const std::string failure = err.Stop();
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    Check(::fchdir(g_started_in) == 0);
    Check(failed == 1 && failure == "macfix: write error: No space left on device\n");
    return 0;
  }
  if (reached.error != 0) {
    // The report line of the change of directory, and the reason.
    Check(!g_ran && code > 1000 && written.compare(0, 14, "Runtime error ") == 0 &&
          written.size() == 33 && written.compare(17, 16, " at 1C3E:0042.\r\n") == 0);
    if (reached.error == ENOENT || reached.error == ENOTDIR || reached.error == ENAMETOOLONG)
      Check(code == 1003 && written.compare(14, 3, "003") == 0);
    if (reached.error == EACCES) Check(code == 1005 && written.compare(14, 3, "005") == 0);
    const std::string name = reached.failed.empty() ? "''" : Visible(reached.failed);
    const std::string cause =
        std::string(": cannot change to this directory: ") + std::strerror(reached.error) + "\n";
    if (reached.failed.size() <= kWholeName) {
      Check(said == "macfix: " + name + cause);
    } else {
      // A longer name may be cut to fit its reason: what is shown of it is
      // its beginning, marked "..." as cut.
      Check(said.size() > 8 + cause.size() && said.compare(0, 8, "macfix: ") == 0 &&
            said.compare(said.size() - cause.size(), cause.size(), cause) == 0);
      const std::string shown = said.substr(8, said.size() - 8 - cause.size());
      const bool cut = shown.size() > 3 && shown.compare(shown.size() - 3, 3, "...") == 0 &&
                       name.compare(0, shown.size() - 3, shown, 0, shown.size() - 3) == 0;
      Check(shown == name || cut);
    }
    return 0;
  }
  Check(code == 1000 && g_ran && g_ran_in == reached.folder && written.empty());
  Check((g_probe_error == 0) == (reached.folder == g_scratch));
  Check(said == (expected.verbose ? std::string("macfix: ") + kSummary + "\n" : std::string()));
  return 0;
}
