// Gives arbitrary bytes as the standard input of a batch run and checks the
// keys the batch terminal makes of them against a plain model: each line
// (up to LF; a last line without one is entered too), however long, gives
// the characters that the line editor keeps of typing it, then Enter, and
// the end of the input comes after the last line. Typing a line of
// well-formed UTF-8 types the code page 437 byte of each character (a
// character the code page lacks, or one it keeps below 32, types nothing);
// any other line is typed byte for byte. DEL and BS are Backspace, other
// control bytes type nothing, and the editor keeps at most kLineEditorLimit characters.
// The same input is then answered to the questionnaire, through the console,
// which must come out as the model of the questionnaire
// (questionnaire_model.h) says for those keys.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "console/console.h"
#include "fuzz/questionnaire_model.h"
#include "fuzz/quiet.h"
#include "macfix/macfix.h"
#include "run/run_control.h"
#include "terminal/batch_terminal.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

struct RunEnded {
  int code;
};
[[noreturn]] void ThrowExit(int code) { throw RunEnded{code}; }

// Standard input: a file in memory holding the bytes, read from the start.
int StandardInput(const std::string& input) {
  const int fd = ::memfd_create("stdin", MFD_CLOEXEC);
  Check(fd >= 0);
  Check(::write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size()));
  Check(::lseek(fd, 0, SEEK_SET) == 0);
  return fd;
}

// The code points of a line of well-formed UTF-8, or false: every character
// in its shortest form, none a surrogate, none beyond U+10FFFF.
bool DecodeUtf8(const std::string& line, std::vector<char32_t>& code_points) {
  for (std::size_t i = 0; i < line.size();) {
    const unsigned char lead = static_cast<unsigned char>(line[i]);
    int more;
    char32_t c;
    if (lead < 0x80) {
      more = 0, c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      more = 1, c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      more = 2, c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      more = 3, c = lead & 0x07;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(more) >= line.size() && more > 0) return false;
    for (int k = 1; k <= more; ++k) {
      const unsigned char next = static_cast<unsigned char>(line[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    const char32_t shortest[] = {0, 0x80, 0x800, 0x10000};
    if (c < shortest[more] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
    code_points.push_back(c);
    i += static_cast<std::size_t>(more) + 1;
  }
  return true;
}

// The key for a byte of code page 437 text: Backspace for DEL and BS,
// nothing (-1) for the other control bytes.
int KeyOfByte(unsigned char byte) {
  if (byte == 127 || byte == 8) return 8;
  return byte < 32 ? -1 : byte;
}

// The keys typing the line gives.
std::vector<int> TypedKeys(const std::string& line) {
  std::vector<int> typed;
  std::vector<char32_t> code_points;
  if (!DecodeUtf8(line, code_points)) {
    for (char c : line)
      if (const int key = KeyOfByte(static_cast<unsigned char>(c)); key >= 0) typed.push_back(key);
    return typed;
  }
  for (char32_t c : code_points) {
    if (c < 128) {
      if (const int key = KeyOfByte(static_cast<unsigned char>(c)); key >= 0) typed.push_back(key);
      continue;
    }
    for (int byte = 32; byte < 256; ++byte) {
      if (zymro::kCp437[byte] == c) {
        typed.push_back(byte);
        break;
      }
    }
  }
  return typed;
}

// The characters the line editor keeps of the typed keys, then Enter.
void AddLineKeys(const std::string& line, std::vector<int>& keys) {
  std::vector<int> kept;
  for (int key : TypedKeys(line)) {
    if (key == 8) {
      if (!kept.empty()) kept.pop_back();
    } else if (kept.size() < static_cast<std::size_t>(zymro::kLineEditorLimit)) {
      kept.push_back(key);
    }
  }
  keys.insert(keys.end(), kept.begin(), kept.end());
  keys.push_back(13);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const int fd = StandardInput(input);
  std::vector<int> got;
  {
    zymro::BatchTerminal terminal(fd);
    for (;;) {
      const int key = terminal.ReadKey();
      if (key == zymro::kInputEnded) break;
      Check(key >= 0 && key <= 255);
      got.push_back(key);
    }
    Check(terminal.ReadKey() == zymro::kInputEnded);  // and so it stays
  }
  ::close(fd);

  std::vector<int> expected;
  for (std::size_t at = 0; at < input.size();) {
    std::size_t end = input.find('\n', at);
    if (end == std::string::npos) end = input.size();
    AddLineKeys(input.substr(at, end - at), expected);
    at = end + 1;
  }
  Check(got == expected);

  // The questionnaire answered from the same input: no key comes after the
  // last line.
  const int answers = StandardInput(input);
  zymro::BatchTerminal terminal(answers);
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
  zymro::Text file, cause;
  if (code == 1) {
    Check(zymro::NotedFailure(file, cause));
    Check(questionnaire_model::AsString(zymro::String255(file)) == "standard input");
  }
  zymro::ClearFailureNote();
  ::close(answers);

  expected.push_back(zymro::kInputEnded);
  questionnaire_model::ProfileModel answered;
  Check(code == questionnaire_model::AskModel(expected, answered));
  if (code == -1 || code == 0) Check(questionnaire_model::SameAnswers(profile, answered));
  return 0;
}
