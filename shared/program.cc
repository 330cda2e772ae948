#include "shared/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "shared/batch_terminal.h"
#include "shared/run_end.h"
#include "shared/text_file.h"
#include "shared/tty_terminal.h"

namespace zymro {
namespace {

TtyTerminal g_tty;
Console g_tty_console(g_tty);
BatchTerminal g_batch(STDIN_FILENO);
Console g_batch_console(g_batch);

void GiveTerminalBack() {
  g_tty_console.Present();
  g_tty.Restore();
}

void CheckBreakKey() { g_tty_console.CheckBreak(); }

// A write past the file-size limit fails with EFBIG and a write to a stream
// whose reader has gone fails with EPIPE; either is then reported as any
// failed write is, instead of ending the process by a signal.
void IgnoreWriteSignals() {
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
}

void Say(int fd, const char* text) {
  std::size_t length = std::strlen(text);
  while (length > 0) {
    ssize_t n = ::write(fd, text, length);
    if (n <= 0) return;
    text += n;
    length -= static_cast<std::size_t>(n);
  }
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
    Say(STDOUT_FILENO, info.help);
    return 0;
  }
  if (version) {
    Say(STDOUT_FILENO, info.name);
    Say(STDOUT_FILENO, " ");
    Say(STDOUT_FILENO, info.version);
    Say(STDOUT_FILENO, "\n");
    return 0;
  }
  // Without a controlling terminal (cron, setsid, a CI job) the run is a
  // batch run: nothing is drawn and no terminal is touched.
  if (!batch && g_tty.Open() == 0) {
    SetRunEndHook(GiveTerminalBack);
    SetBreakCheck(CheckBreakKey);
    IgnoreWriteSignals();  // whatever the terminal set up for signals that end a run
    info.run(g_tty_console);
  } else {
    info.run(g_batch_console);
  }
  EndProgram(0);
}

}  // namespace zymro
