#include "macfix/macfix.h"
#include "shared/program.h"

namespace {

void Run(zymro::Console& console) {
  static zymro::macfix::MacfixState state(console);
  zymro::macfix::RunMacfix(state);
}

}  // namespace

int main(int argc, char** argv) { return zymro::ProgramMain(argc, argv, {"macfix", Run}); }
