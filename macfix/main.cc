#include <new>

#include "macfix/macfix.h"
#include "shared/program.h"

namespace {

const char kHelp[] =
    "Usage: macfix [--batch] [--help] [--version]\n"
    "\n"
    "Personalises the distributed macro file. Reads ZYMRO.MAC from the current\n"
    "directory (in any letter case), asks for your first and last name, city,\n"
    "state, upload and capture directories, phone number (10 digits), birth\n"
    "date (6 digits) and whether you want graphics, and after you confirm\n"
    "writes ZYMROUP.MAC beside it with the placeholders replaced. ZYMRO.MAC is\n"
    "never changed.\n"
    "\n"
    "  --batch    draw nothing; read the nine answers and the confirmation as\n"
    "             lines of standard input (also without a terminal)\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Exit codes: 0 done, or the answers rejected (ZYMROUP.MAC left empty);\n"
    "1 wrong arguments, or standard input ended early in a batch run;\n"
    "2-162 a file error (a \"Runtime error\" line on standard output, the reason\n"
    "on standard error); 255 Ctrl-C.\n";

// The state lives in zero-initialised static storage and is built there once
// the console is known. A function-local static would need a thread-safe
// guard, which links in the exception runtime and its heap pool.
alignas(zymro::macfix::MacfixState) unsigned char g_state[sizeof(zymro::macfix::MacfixState)];

void Run(zymro::Console& console) {
  zymro::macfix::RunMacfix(*new (g_state) zymro::macfix::MacfixState(console));
}

}  // namespace

int main(int argc, char** argv) {
  return zymro::ProgramMain(argc, argv, {"macfix", Run, "1.02", kHelp});
}
