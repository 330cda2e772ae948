// Types an arbitrary stream of keys at the questionnaire, through the console
// and its line editor on the terminal in memory, and checks the outcome and
// the answers against the plain model (questionnaire_model.h).
//
// Each byte of the input is a key; 0xFE and the byte after it stand for what
// is no character: 0 a key without a code, 1 a read woken for nothing, 2 the
// break key, 3 the end of the input, anything else the byte 0xFE itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/questionnaire_model.h"
#include "fuzz/quiet.h"
#include "macfix/macfix.h"
#include "console/console.h"
#include "terminal/key_decoder.h"
#include "run/run_control.h"
#include "tests/support/memory_terminal.h"

namespace {

using questionnaire_model::kBreak;
constexpr std::size_t kMostKeys = 4096;  // what the terminal in memory holds

struct RunEnded {
  int code;
};
[[noreturn]] void ThrowExit(int code) { throw RunEnded{code}; }

void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<int> KeysOf(const std::uint8_t* data, std::size_t size) {
  std::vector<int> keys;
  for (std::size_t i = 0; i < size && keys.size() < kMostKeys; ++i) {
    if (data[i] != 0xFE || i + 1 == size) {
      keys.push_back(data[i]);
      continue;
    }
    const int kinds[] = {zymro::kKeyWithoutCode, zymro::kWoken, kBreak, zymro::kInputEnded};
    const std::uint8_t kind = data[++i];
    keys.push_back(kind < 4 ? kinds[kind] : 0xFE);
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<int> keys = KeysOf(data, size);
  zymro::MemoryTerminal terminal;
  for (int key : keys) {
    if (key == kBreak)
      terminal.TypeBreak();
    else
      terminal.TypeKey(key);
  }
  zymro::macfix::UserProfile profile;
  static zymro::RunControl run;
  run.SetExitFunction(ThrowExit);
  zymro::SetCurrentRun(&run);
  zymro::Console console(terminal, run);
  int code = -1;
  {
    QuietRun quiet;  // the reason for an input that ended
    try {
      if (!zymro::macfix::AskUserDetails(console, profile)) code = 0;  // rejected
    } catch (const RunEnded& ended) {
      code = ended.code;
    }
  }
  zymro::SetCurrentRun(nullptr);
  zymro::ClearFailureNote();

  questionnaire_model::ProfileModel expected;
  Check(code == questionnaire_model::AskModel(keys, expected));
  const zymro::Screen& screen = console.screen();
  Check(screen.column >= 1 && screen.column <= zymro::kColumns);
  Check(screen.row >= 1 && screen.row <= zymro::kRows);
  if (code != -1 && code != 0) return 0;
  Check(questionnaire_model::SameAnswers(profile, expected));
  // The dot after the confirmation, in the prompt colour, where the Enter
  // left the cursor.
  Check(screen.column == 2);
  Check(screen.at(1, screen.row).byte == '.' && screen.at(1, screen.row).colour == 7);
  return 0;
}
