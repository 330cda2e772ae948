// Loads an arbitrary distributed directory, merges an arbitrary user
// directory into it and writes the result, on an in-memory screen and
// in-memory files, and checks what must hold: the table stays within its
// capacities (or the run ends with error 201 before anything is written),
// every line is at most a DirectoryLine long and ends in CR LF on output, the
// distributed lines keep their order and their text up to the first "}",
// and the appended lines follow them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "console/console.h"
#include "files/text_file.h"
#include "fonfix/fonfix.h"
#include "fuzz/dos_lines.h"
#include "console/console.h"
#include "files/text_file.h"
#include "fuzz/quiet.h"
#include "run/run_control.h"
#include "tests/support/memory_terminal.h"

namespace {

struct RunEnded {
  int code;
};
[[noreturn]] void ThrowExit(int code) { throw RunEnded{code}; }

// Three in-memory files: 10 ZYMRO1.FON, 11 ZYMRO.FON, 12 ZYMROUP.FON.
std::string g_files[3];
std::size_t g_read_at[3];

int FakeOpen(const char* path, int, mode_t) {
  int fd = std::strcmp(path, "ZYMRO1.FON") == 0 ? 10 : std::strcmp(path, "ZYMRO.FON") == 0 ? 11 : 12;
  g_read_at[fd - 10] = 0;
  if (fd == 12) g_files[2].clear();
  return fd;
}
ssize_t FakeRead(int fd, void* buffer, size_t count) {
  const std::string& file = g_files[fd - 10];
  std::size_t& at = g_read_at[fd - 10];
  std::size_t n = std::min(count, file.size() - at);
  std::memcpy(buffer, file.data() + at, n);
  at += n;
  return static_cast<ssize_t>(n);
}
ssize_t FakeWrite(int fd, const void* buffer, size_t count) {
  g_files[fd - 10].append(static_cast<const char*>(buffer), count);
  return static_cast<ssize_t>(count);
}
int FakeClose(int) { return 0; }
// Files of unknown kind and identity, whatever the process has open under
// the same numbers.
int FakeFstat(int, struct stat* info) {
  *info = {};
  return 0;
}
const zymro::FileCalls kFake = {FakeOpen, FakeRead, FakeWrite, FakeClose, FakeFstat};

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string BeforeFirstBrace(const std::string& line) { return line.substr(0, line.find('}')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input is the two directories, split at the first 0xFF byte.
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t split = input.find('\xFF');
  g_files[0] = input.substr(0, split);
  g_files[1] = split == std::string::npos ? "" : input.substr(split + 1);
  g_files[2].clear();
  zymro::SetFileCalls(&kFake);
  static zymro::RunControl run;
  run.SetExitFunction(ThrowExit);
  zymro::SetCurrentRun(&run);
  zymro::SetProgramName("fonfix");

  static zymro::MemoryTerminal terminal;
  static zymro::Console console(terminal, run);
  // A fresh state for every run, in the same storage.
  alignas(zymro::fonfix::FonfixState) static unsigned char storage[sizeof(zymro::fonfix::FonfixState)];
  zymro::fonfix::FonfixState& state = *new (storage) zymro::fonfix::FonfixState;
  const zymro::fonfix::Directory& table = state.Table;
  const std::vector<std::string> distributed = ModelLines(g_files[0], zymro::fonfix::DirectoryLine::kCapacity);

  int code = -1;
  {
    QuietRun quiet;  // the report lines, reasons and warnings
    try {
      zymro::fonfix::RunFonfix(console, state);
    } catch (const RunEnded& ended) {
      code = ended.code;
    }
  }
  zymro::SetFileCalls(nullptr);

  Check(table.TotalLines <= zymro::fonfix::kTableLines &&
        table.NameCount <= zymro::fonfix::kIndexEntries && table.NameCount <= table.TotalLines);
  if (code == 201) {
    Check(g_files[2].empty());  // nothing written
    return 0;
  }
  Check(code == 0);
  Check(static_cast<std::size_t>(table.TotalLines) >= distributed.size());
  // The output is the table, every line with CR LF.
  std::string expected;
  for (int k = 0; k < table.TotalLines; ++k) {
    const auto& line = table.DirectoryTable[k];
    Check(line.length() <= zymro::fonfix::DirectoryLine::kCapacity);
    expected.append(reinterpret_cast<const char*>(line.data()), static_cast<std::size_t>(line.length()));
    expected += "\r\n";
  }
  Check(g_files[2] == expected);
  // Distributed lines keep their place and their name part.
  for (std::size_t k = 0; k < distributed.size(); ++k) {
    const auto& line = table.DirectoryTable[k];
    std::string stored(reinterpret_cast<const char*>(line.data()), static_cast<std::size_t>(line.length()));
    Check(BeforeFirstBrace(stored) == BeforeFirstBrace(distributed[k]));
    if (distributed[k].find('{') == std::string::npos) Check(stored == distributed[k]);
  }
  // Anything appended starts with the three header lines.
  if (static_cast<std::size_t>(table.TotalLines) > distributed.size()) {
    Check(table.HeaderWritten);
    Check(static_cast<std::size_t>(table.TotalLines) >= distributed.size() + 4);
    Check(table.DirectoryTable[distributed.size()].length() == 65);
    Check(table.DirectoryTable[distributed.size() + 1].length() == 77);
    Check(table.DirectoryTable[distributed.size() + 2].length() == 66);
  }
  return 0;
}
