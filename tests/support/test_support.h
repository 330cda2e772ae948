// What the tests share: the state every test starts from, a run that ends
// without ending the test process, the screen's rows as text, strings of
// bounded strings and DOS lines, the answers a run is typed
// (sample_answers.h), the report line, and scratch folders.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bounded_string.h"
#include "run/run_control.h"
#include "terminal/terminal.h"
#include "tests/support/memory_terminal.h"
#include "tests/support/sample_answers.h"  // the answers a run is typed

namespace zymro::testing {

// ---- The state every test starts from ----------------------------------

// Puts everything the process keeps between tests back as it was when the
// process started: the file calls and the break check, the end-of-run hook,
// exit function and program name, the noted failure and warnings, the open
// inputs, the line terminal's signal flags, the current directory, and the
// test files' own stubs (ResetBeforeEachTest). The tests' main runs it
// before every test, so that the tests pass in any order and repeated.
void ResetProcessState();

// A test file's own reset for the counters and pointers its stubs keep in
// static storage, run by ResetProcessState. Define one at namespace scope
// beside the stub: `const ResetBeforeEachTest kResetStub(Stub::Reset);`
struct ResetBeforeEachTest {
  explicit ResetBeforeEachTest(void (*reset)());
};

// ---- The end of a run ------------------------------------------------------

// Thrown in place of ending the process.
struct RunEnded {
  int code;
};

// The run control of a test: its ends throw RunEnded instead of ending the
// process, and it is the run in force while it lives (the file layer and the
// programs' own sequences end the run through it too); the run in force
// before it is put back when it goes. Hand it to a console built in the test.
class TestRun : public RunControl {
 public:
  TestRun();
  ~TestRun();
  TestRun(const TestRun&) = delete;
  TestRun& operator=(const TestRun&) = delete;
  // A break check made of a plain function; null checks nothing.
  void SetBreakFunction(void (*check)());

 private:
  struct FunctionCheck final : BreakCheck {
    void CheckBreak() override { check(); }
    void (*check)() = nullptr;
  };
  FunctionCheck function_check_;
  const RunControl* previous_;
};

// Runs f; the exit code when the run ended (a TestRun in force, or handed
// to the console that ended it), -1 when f returned.
template <typename F>
int ExitCodeOf(F&& f) {
  try {
    f();
  } catch (const RunEnded& ended) {
    return ended.code;
  }
  return -1;
}

// ---- Text --------------------------------------------------------------

// The bytes of a bounded string.
std::string Str(Text text);
template <int C>
std::string Str(const BoundedString<C>& text) {
  return Str(Text(text));
}

// The lines, each ended by CR LF, as a DOS text file holds them.
std::string Dos(const std::vector<std::string>& lines);

// The 80 bytes of a row of the screen.
std::string RowText(const Screen& screen, int row);
// The same without the blanks at its end.
std::string TrimmedRowText(const Screen& screen, int row);

// ---- The report line ---------------------------------------------------

// Succeeds when out is one report line, "Runtime error NNN at SSSS:OOOO."
// and CR LF, for the error number and, when given, the segment.
::testing::AssertionResult IsReportLine(const std::string& out, int number,
                                        const std::string& segment = "");

// ---- Scratch folders ---------------------------------------------------

// A fresh folder under /tmp, removed with all it holds when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;  // throws when missing
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace zymro::testing
