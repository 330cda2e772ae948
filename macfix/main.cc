#include "macfix/macfix.h"
#include "start/program.h"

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
    "             lines of standard input, typed as at the keyboard (UTF-8 or\n"
    "             code page 437); also without a terminal\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "With TERM unset, empty or dumb the questions are asked as plain lines.\n"
    "NO_COLOR set and not empty: no colour.\n"
    "\n"
    "Exit codes: 0 done, or the answers rejected (ZYMROUP.MAC left empty);\n"
    "1 wrong arguments, --help or --version not written, the answers ended\n"
    "early (batch or line mode), or the output removed or renamed during the\n"
    "run; 2-162 a file error (a \"Runtime error\" line on standard output, the\n"
    "reason on standard error): 2 not found, 3 no such directory, 4 too many\n"
    "open files, 5 access denied or the output in use by another run, 101 disk\n"
    "full or the file size limit, 150-162 device errors; 255 Ctrl-C (in a\n"
    "batch run Ctrl-C ends by the signal: status 130).\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace zymro::macfix;
  return zymro::ProgramMain(
      argc, argv, {"macfix", zymro::RunOnStaticState<MacfixState, RunMacfix>, "1.02", kHelp});
}
