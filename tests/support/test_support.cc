/*
 * Keeps tests independent of each other by putting process-wide state back between them, and gives
 * them helpers for ending runs, reading text and using scratch folders. Stub resets register
 * themselves in a shared list, which the process reset walks after restoring the directory and the
 * run settings. A test run installs itself as the current run with an exit function that throws,
 * so code ending the run unwinds to the test.
 */
#include "tests/support/test_support.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "files/file_calls.h"
#include "terminal/terminal_hold.h"
#include "files/open_inputs.h"
#include "run/run_end.h"
#include "run/run_notes.h"

namespace zymro::testing {

namespace {

std::vector<void (*)()>& StubResets() {
  // A function-local static is built on first use, so registrations made during static
  // initialization in other source files find a live vector whatever the initialization order.
  static std::vector<void (*)()> resets;
  return resets;
}

// The directory the process started in, taken before the first test moves.
const std::string& StartingDirectory() {
  // The lambda runs once, on the first call, so that call must come before anything changes
  // directory; later calls return the stored path.
  static const std::string directory = [] {
    char path[4096];
    if (::getcwd(path, sizeof path) == nullptr) throw std::runtime_error("getcwd failed");
    return std::string(path);
  }();
  return directory;
}

[[noreturn]] void ThrowExit(int code) { throw RunEnded{code}; }

}  // namespace

ResetBeforeEachTest::ResetBeforeEachTest(void (*reset)()) { StubResets().push_back(reset); }

void ResetProcessState() {
  if (::chdir(StartingDirectory().c_str()) != 0) throw std::runtime_error("chdir failed");
  SetFileCalls(nullptr);
  SetCurrentRun(nullptr);
  SetProgramName("");
  ClearFailureNote();
  ClearWarnings();
  ResetOpenInputsForTest();
  ResetTerminalHoldForTest();
  for (void (*reset)() : StubResets()) reset();
}

// The member initializer both installs this run and saves the one it displaced, so nested runs
// must be destroyed in reverse order.
TestRun::TestRun() : previous_(SetCurrentRun(this)) { SetExitFunction(ThrowExit); }

TestRun::~TestRun() { SetCurrentRun(previous_); }

void TestRun::SetBreakFunction(void (*check)()) {
  function_check_.check = check;
  // A null function removes the whole check, so CheckBreak never calls through a null pointer.
  SetBreakCheck(check != nullptr ? &function_check_ : nullptr);
}

std::string Str(Text text) {
  return std::string(reinterpret_cast<const char*>(text.data()),
                     static_cast<std::size_t>(text.length()));
}

std::string Dos(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string RowText(const Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= kColumns; ++column)
    text += static_cast<char>(screen.at(column, row).byte);
  return text;
}

std::string TrimmedRowText(const Screen& screen, int row) {
  const std::string text = RowText(screen, row);
  // For an all-blank row the search gives npos, and npos + 1 wraps to 0, leaving an empty string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

namespace {

bool AllOf(const std::string& text, std::size_t from, std::size_t count, const char* chars) {
  // With from 14 and count 3, "Runtime error 103 at" has its first non-digit at 17, which passes;
  // npos, when nothing else follows, passes too.
  return text.size() >= from + count &&
         text.find_first_not_of(chars, from) >= from + count;
}

}  // namespace

::testing::AssertionResult IsReportLine(const std::string& out, int number,
                                        const std::string& segment) {
  // "Runtime error " NNN " at " SSSS ":" OOOO ".\r\n"
  const std::string kStart = "Runtime error ";
  const char* kHex = "0123456789ABCDEF";
  // The length is 14 + 3 + 4 + 4 + 1 + 4 + 3 = 33; testing it first keeps the later positions in
  // range.
  const bool formed = out.size() == 33 && out.rfind(kStart, 0) == 0 &&
                      AllOf(out, 14, 3, "0123456789") && out.compare(17, 4, " at ") == 0 &&
                      AllOf(out, 21, 4, kHex) && out[25] == ':' && AllOf(out, 26, 4, kHex) &&
                      out.compare(30, 3, ".\r\n") == 0;
  if (!formed) return ::testing::AssertionFailure() << "not a report line: \"" << out << "\"";
  if (std::stoi(out.substr(14, 3)) != number)
    return ::testing::AssertionFailure() << "error " << out.substr(14, 3) << ", not " << number;
  if (!segment.empty() && out.substr(21, 4) != segment)
    return ::testing::AssertionFailure() << "segment " << out.substr(21, 4) << ", not " << segment;
  return ::testing::AssertionSuccess();
}

ScratchDir::ScratchDir() {
  // mkdtemp overwrites the X's in place, so this must be a writable array.
  char pattern[] = "/tmp/zymro-test-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // Permissions come back first, since rm cannot empty a folder a test has locked.
  std::string command = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
  (void)!std::system(command.c_str());
}

void ScratchDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + File(name));
}

std::string ScratchDir::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + File(name));
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

bool ScratchDir::Exists(const std::string& name) const {
  struct stat info;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return ::lstat(File(name).c_str(), &info) == 0;
}

}  // namespace zymro::testing
