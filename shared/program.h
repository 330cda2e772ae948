// What both programs do before their own first step and after their last:
// take over the terminal, set up the console, and give the terminal back on
// every way out.
#pragma once

#include "shared/console.h"

namespace zymro {

struct ProgramInfo {
  const char* name;  // as typed: "macfix"
  // Runs the program's main sequence on the console; ends the run itself.
  void (*run)(Console& console);
};

int ProgramMain(int argc, char** argv, const ProgramInfo& info);

}  // namespace zymro
