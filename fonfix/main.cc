/*
 * Gives the updater its entry point: the usage text is put together at compile time, then main
 * passes it to ProgramMain with the program's name, version, state type and main sequence. No
 * directory work happens here; the passes run from RunFonfix, which ends the run itself through
 * EndProgram and so does not return.
 */
#include "base/constant_text.h"
#include "fonfix/call_sites.h"
#include "fonfix/directory_table.h"
#include "fonfix/fonfix.h"
#include "start/program.h"

namespace {

// The help, in two parts around the table's size.
constexpr zymro::ConstantText kHelpToTheTableSize =
    "Usage: fonfix [OPTION]...\n"
    "\n"
    "Merges your phone directory into the distributed one. Reads ZYMRO1.FON,\n"
    "the distributed directory, and ZYMRO.FON, your current one, from the\n"
    "current directory (in any letter case) and writes ZYMROUP.FON beside\n"
    "them: the distributed directory with the field of each of your entries\n"
    "carried into every distributed entry whose name contains your entry's\n"
    "name, and your entries that match none appended under a framed header.\n"
    "Neither input is ever changed. Nothing is asked.\n"
    "\n"
    "  -C, --directory=DIR  work in DIR, as if started there\n"
    "      --batch          draw nothing (also without a terminal, or with\n"
    "                       TERM unset, empty or dumb)\n"
    "  -v, --verbose        after a run that ends with 0, say on standard\n"
    "                       error what was done\n"
    "  -h, --help           show this text and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n"
    "Colours are sent to every terminal but a dumb or monochrome one (vt100);\n"
    "NO_COLOR set and not empty: no colour.\n"
    "\n"
    "Exit codes: 0 done; 1 wrong arguments, --help or --version not written,\n"
    "or the output removed or renamed during the run; 2-162 a file error (a\n"
    "\"Runtime error\" line on standard output, the reason on standard error):\n"
    "2 not found, 3 no such directory (also for -C), 4 too many open files,\n"
    "5 access denied (also for -C), the output in use by another run or also\n"
    "standard output or error, 101 disk full or the file size limit, 150-162\n"
    "device errors; 201 a directory of more than ";
// Starts with a space and "lines" because it continues the sentence the first part breaks off
// after "more than ".
constexpr zymro::ConstantText kHelpFromTheTableSize =
    " lines (a \"Runtime error\" line too;\n"
    "ZYMROUP.FON left empty); 255 Ctrl-C (in a batch run or with TERM unset,\n"
    "empty or dumb Ctrl-C ends by the signal: status 130).\n"
    "\n"
    "Report bugs to <maintainers@zymrofix.invalid>.\n";
// Taking the number from kTableLines keeps the help in step with the limit the loader enforces:
// with 300 it reads "201 a directory of more than 300 lines". The 201 itself is typed into the
// text, so a change to kTableFullError has to be made there too.
constexpr auto kHelp = zymro::JoinText(
    kHelpToTheTableSize, zymro::DecimalText<zymro::fonfix::kTableLines>(), kHelpFromTheTableSize);

}  // namespace

int main(int argc, char** argv) {
  using namespace zymro::fonfix;
  // The version also stands in the title line DrawTitleScreen writes ("v1.00"); change both
  // together. kChangeDirectory is the place reported for -C, 1C3E:0007.
  return zymro::ProgramMain(argc, argv,
                            {"fonfix", zymro::RunOnStaticState<FonfixState, RunFonfix>, "1.00",
                             kHelp.c_str(), kChangeDirectory, /*asks=*/false});
}
