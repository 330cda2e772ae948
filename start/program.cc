#include "start/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/write_all.h"
#include "files/text_file.h"
#include "run/run_end.h"
#include "terminal/batch_terminal.h"
#include "terminal/line_terminal.h"
#include "terminal/tty_terminal.h"

namespace zymro {
namespace {

TtyTerminal g_tty;
LineTerminal g_line;
BatchTerminal g_batch(STDIN_FILENO);
// The one console of the run, built in place on the terminal chosen.
alignas(Console) unsigned char g_console_storage[sizeof(Console)];
Console* g_console = nullptr;

Console& MakeConsole(Terminal& terminal) {
  g_console = new (g_console_storage) Console(terminal);
  return *g_console;
}

void GiveTerminalBack() {
  if (g_console != nullptr) g_console->Present();
  g_tty.Restore();
}

void CheckBreakKey() {
  if (g_console != nullptr) g_console->CheckBreak();
}

// A write past the file-size limit fails with EFBIG and a write to a stream
// whose reader has gone fails with EPIPE; either is then reported as any
// failed write is, instead of ending the process by a signal.
void IgnoreWriteSignals() {
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
}

void GiveLinesBack() { g_line.Restore(); }

// Writes all of the text; returns 0 or the errno of the failed write.
int Say(int fd, const char* text) {
  return WriteAll(fd, text, static_cast<int>(std::strlen(text)));
}

// Standard output's text for --help and --version; a failed write is an
// error, as it is for every standard tool.
int Answer(const char* name, const char* const* parts) {
  int error = 0;
  for (; *parts != nullptr && error == 0; ++parts) error = Say(STDOUT_FILENO, *parts);
  if (error == 0) return 0;
  Say(STDERR_FILENO, name);
  Say(STDERR_FILENO, ": write error: ");
  Say(STDERR_FILENO, std::strerror(error));
  Say(STDERR_FILENO, "\n");
  return 1;
}

// A terminal that cannot place the cursor gets lines of plain text.
bool TerminalIsDumb() {
  const char* type = std::getenv("TERM");
  return type == nullptr || type[0] == '\0' || std::strcmp(type, "dumb") == 0;
}

}  // namespace

int ProgramMain(int argc, char** argv, const ProgramInfo& info) {
  SetProgramName(info.name);
  IgnoreWriteSignals();
  // A standard stream that was closed at start would hand its number to the
  // next file opened, and the report line would land in that file.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
    if (::fcntl(fd, F_GETFD) < 0) ::open("/dev/null", O_RDWR);
  bool help = false, version = false, batch = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      help = true;
    } else if (std::strcmp(argv[i], "--version") == 0) {
      version = true;
    } else if (std::strcmp(argv[i], "--batch") == 0) {
      batch = true;
    } else {
      Say(STDERR_FILENO, info.name);
      Say(STDERR_FILENO, ": unknown argument '");
      Say(STDERR_FILENO, argv[i]);
      Say(STDERR_FILENO, "'; usage: ");
      Say(STDERR_FILENO, info.name);
      Say(STDERR_FILENO, " [--batch] [--help] [--version]\n");
      return 1;
    }
  }
  if (help) {
    const char* const text[] = {info.help, nullptr};
    return Answer(info.name, text);
  }
  if (version) {
    const char* const text[] = {info.name, " ", info.version, "\n", nullptr};
    return Answer(info.name, text);
  }
  // Without a controlling terminal (cron, setsid, a CI job) the run is a
  // batch run: nothing is drawn and no terminal is touched. A terminal that
  // cannot place the cursor gets the questions as lines.
  if (batch) {
    info.run(MakeConsole(g_batch));
  } else if (TerminalIsDumb()) {
    if (g_line.Open() == 0) {
      SetRunEndHook(GiveLinesBack);
      info.run(MakeConsole(g_line));
    } else {
      info.run(MakeConsole(g_batch));
    }
  } else if (g_tty.Open(info.name) == 0) {
    SetRunEndHook(GiveTerminalBack);
    SetBreakCheck(CheckBreakKey);
    info.run(MakeConsole(g_tty));
  } else {
    info.run(MakeConsole(g_batch));
  }
  EndProgram(0);
}

}  // namespace zymro
