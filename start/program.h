// What both programs do before their own first step and after their last:
// read the command line, take over the terminal (or run in batch without
// one), set up the console, and give the terminal back on every way out.
#pragma once

#include <new>

#include "console/console.h"

namespace zymro {

struct ProgramInfo {
  const char* name;  // as typed: "macfix"
  // Runs the program's main sequence on the console; ends the run itself.
  void (*run)(Console& console);
  const char* version = "";  // "1.02"
  const char* help = "";     // the --help text, ending in a new line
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

// Options: --help, --version, --batch; a --help or --version text that cannot
// be written is an error (exit code 1). Without a controlling terminal the
// run is a batch run too; on a terminal that cannot place the cursor (TERM
// unset, empty or "dumb") the questions are asked as lines of plain text.
int ProgramMain(int argc, char** argv, const ProgramInfo& info);

}  // namespace zymro
