#include "shared/program.h"

#include <unistd.h>

#include <cstring>

#include "shared/run_end.h"
#include "shared/tty_terminal.h"

namespace zymro {
namespace {

TtyTerminal g_terminal;
Console g_console(g_terminal);

void GiveTerminalBack() {
  g_console.Present();
  g_terminal.Restore();
}

void Say(const char* text) { (void)!::write(STDERR_FILENO, text, std::strlen(text)); }

}  // namespace

int ProgramMain(int, char**, const ProgramInfo& info) {
  SetProgramName(info.name);
  int error = g_terminal.Open();
  if (error != 0) {
    Say(info.name);
    Say(": cannot use the terminal: ");
    Say(std::strerror(error));
    Say("\n");
    return 1;
  }
  SetRunEndHook(GiveTerminalBack);
  info.run(g_console);
  EndProgram(0);
}

}  // namespace zymro
