// A test fixture that runs the phone updater's passes in a scratch folder on
// a console over a memory terminal, and reads back the table, the index, the
// screen and the files.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "fonfix/fonfix.h"
#include "run/run_control.h"
#include "tests/support/test_support.h"

namespace zymro::fonfix {

using testing::Dos;
using testing::Str;

// A NameIndex entry as the tests compare it.
struct IndexEntry {
  std::string name;
  int line;
  bool operator==(const IndexEntry&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const IndexEntry& entry) {
  return out << "{\"" << entry.name << "\", " << entry.line << "}";
}

// Lines 1 to TotalLines of the table, and the index, as the tests compare them.
inline std::vector<std::string> TableOf(const Directory& directory) {
  std::vector<std::string> lines;
  for (int k = 1; k <= directory.TotalLines; ++k) lines.push_back(Str(directory.DirectoryTable[k - 1]));
  return lines;
}
inline std::vector<IndexEntry> IndexOf(const Directory& directory) {
  std::vector<IndexEntry> entries;
  for (int i = 1; i <= directory.NameCount; ++i)
    entries.push_back({Str(directory.NameIndex[i - 1].Name), directory.NameIndex[i - 1].Line});
  return entries;
}

class FonfixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearFailureNote();
    ClearWarnings();
    char pattern[] = "/tmp/fonfix_test_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    old_folder_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_folder_);
    std::filesystem::remove_all(folder_);
    SetFileCalls(nullptr);
    ClearFailureNote();
    ClearWarnings();
  }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out << bytes;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(name); }

  // Runs a step on the state; the exit code when it ended the run, -1 when it
  // returned.
  int Run(const std::function<void(Console&, FonfixState&)>& step) {
    return testing::ExitCodeOf([&] { step(console, *state); });
  }
  // The whole program on the two inputs; its exit code.
  int RunProgram(const std::string& distributed, const std::string& user) {
    Write("ZYMRO1.FON", distributed);
    Write("ZYMRO.FON", user);
    return Run(RunFonfix);
  }

  std::vector<std::string> Table() const { return TableOf(state->Table); }
  std::vector<IndexEntry> Index() const { return IndexOf(state->Table); }

  std::string RowText(int row) const { return testing::RowText(console.screen(), row); }
  int ColourAt(int column, int row) const { return console.screen().at(column, row).colour; }

  testing::TestRun run;
  MemoryTerminal terminal;
  Console console{terminal, run};
  std::unique_ptr<FonfixState> state = std::make_unique<FonfixState>();

 private:
  std::string folder_;
  std::filesystem::path old_folder_;
};

}  // namespace zymro::fonfix
