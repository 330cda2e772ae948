/*
 * Builds the help text at compile time and hands the program's description to ProgramMain, whose
 * result becomes the exit code. The two answer lengths in the help come from the constants that
 * also bound the questionnaire's loops, so the text follows them when they change. The work itself
 * is in RunMacfix, which is given here as a template argument together with its state type and
 * never returns to its caller.
 */
#include "base/constant_text.h"
#include "macfix/call_sites.h"
#include "macfix/macfix.h"
#include "start/program.h"

namespace {

// The help, in parts around the answers' lengths.
constexpr zymro::ConstantText kHelpToThePhoneLength =
    "Usage: macfix [OPTION]...\n"
    "\n"
    "Personalises the distributed macro file. Reads ZYMRO.MAC from the current\n"
    "directory (in any letter case), asks for your first and last name, city,\n"
    "state, upload and capture directories, phone number (";
// Starts with a space because the number is joined straight on: a phone length of 10 reads "phone
// number (10 characters),".
constexpr zymro::ConstantText kHelpToTheBirthDateLength =
    " characters),\n"
    "birth date (";
// Only the lengths are filled in; the options, exit codes and the count of nine answers are plain
// text to be kept in step by hand.
constexpr zymro::ConstantText kHelpFromTheBirthDateLength =
    " characters) and whether you want graphics, and after you\n"
    "confirm writes ZYMROUP.MAC beside it with the placeholders replaced.\n"
    "ZYMRO.MAC is never changed.\n"
    "\n"
    "  -C, --directory=DIR  work in DIR, as if started there\n"
    "      --batch          draw nothing; read the nine answers and the\n"
    "                       confirmation as lines of standard input, typed as\n"
    "                       at the keyboard: a UTF-8 line as UTF-8 in every\n"
    "                       locale, any other in the locale's set (byte for\n"
    "                       byte as code page 437 in a UTF-8, C or POSIX\n"
    "                       locale); also without a terminal\n"
    "  -v, --verbose        after a run that ends with 0, say on standard\n"
    "                       error what was done\n"
    "  -h, --help           show this text and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n"
    "With TERM unset, empty or dumb the questions are asked as plain lines,\n"
    "each answer ended by CR, LF or CR LF.\n"
    "Colours are sent to every terminal but a dumb or monochrome one (vt100);\n"
    "NO_COLOR set and not empty: no colour.\n"
    "\n"
    "Exit codes: 0 done, or the answers rejected (ZYMROUP.MAC left empty);\n"
    "1 wrong arguments, --help or --version not written, the answers ended\n"
    "early (batch or line mode, or a hang-up on the screen under nohup), or\n"
    "the output removed or renamed during the run; 2-162 a file error (a \"Runtime error\" line on standard output, the\n"
    "reason on standard error): 2 not found, 3 no such directory (also for\n"
    "-C), 4 too many open files, 5 access denied (also for -C), the output in\n"
    "use by another run or also standard output or error (or, in a batch\n"
    "run, standard input), 101 disk full or the file size limit, 150-162\n"
    "device errors; 255 Ctrl-C (in a batch run Ctrl-C ends by the signal:\n"
    "status 130).\n"
    "\n"
    "Report bugs to <maintainers@zymrofix.invalid>.\n";
// The pieces appear in argument order, so each length must stay between the parts that open and
// close its bracket. Being at namespace scope, the joined text outlives main's use of its c_str().
constexpr auto kHelp = zymro::JoinText(
    kHelpToThePhoneLength, zymro::DecimalText<zymro::macfix::kPhoneLength>(),
    kHelpToTheBirthDateLength, zymro::DecimalText<zymro::macfix::kBirthDateLength>(),
    kHelpFromTheBirthDateLength);

}  // namespace

int main(int argc, char** argv) {
  using namespace zymro::macfix;
  // The version is 1.02 although the questionnaire's heading keeps v1.01, which its tests compare;
  // changing one does not call for changing the other.
  return zymro::ProgramMain(argc, argv,
                            {"macfix", zymro::RunOnStaticState<MacfixState, RunMacfix>, "1.02",
                             kHelp.c_str(), kChangeDirectory});
}
