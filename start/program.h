// What both programs do before their own first step and after their last:
// read the command line, take over the terminal (or run in batch without
// one), set up the console, and give the terminal back on every way out.
#pragma once

#include <new>

#include "console/console.h"
#include "run/run_end.h"

namespace zymro {

struct ProgramInfo {
  const char* name;  // as typed: "macfix"
  // Runs the program's main sequence on the console; ends the run itself.
  void (*run)(Console& console);
  const char* version = "";  // its own, as its screens show it: "1.02"
  const char* help = "";     // the --help text, ending in a new line
  // Where the change to the directory of -C stands, for its report line.
  CallSite change_directory = {0, 0};
  // Whether the program asks questions; one that asks nothing runs on a
  // terminal that cannot place the cursor as a batch run does.
  bool asks = true;
};

// Runs a program's main sequence on its state, built when the run starts in
// zero-initialised static storage. A function-local static object would need
// a thread-safe guard, which links in the exception runtime and its heap
// pool; an array of bytes needs none.
template <typename State, void (*kMainSequence)(Console&, State&)>
void RunOnStaticState(Console& console) {
  alignas(State) static unsigned char storage[sizeof(State)];
  kMainSequence(console, *new (storage) State);
}

// The options, read the usual way (getopt_long: "--" ends them, a long one
// may be cut to any unambiguous beginning, short ones may be grouped):
//   -C DIR, --directory=DIR  work in DIR, as if started there (more than one
//                            apply in turn); a DIR that cannot be entered
//                            ends the run with its report line: error 3 for
//                            a missing one or one that is no directory, 5
//                            for one that may not be entered
//   --batch                  no terminal: answers from standard input
//   -v, --verbose            after a run that ends with exit code 0, one
//                            line on standard error says what was done
//   -h, --help; -V, --version
// A wrong option or any other argument is an error (exit code 1), said the
// way getopt says it, then "Try 'NAME --help' for more information."; a
// --help or --version text that cannot be written is an error too. Without
// a controlling terminal the run is a batch run; on a terminal that cannot
// place the cursor (TERM unset, empty or "dumb") the questions are asked as
// lines of plain text.
int ProgramMain(int argc, char** argv, const ProgramInfo& info);

}  // namespace zymro
