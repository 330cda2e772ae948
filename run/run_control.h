// The control of a run: its break check, its end and the terminal it gives
// back, in one place. Program start builds the one RunControl of a run,
// makes it the run in force (the file layer and the programs' own sequences
// end the run through that one), hands it to the console, and tells it, once
// the terminal is chosen, what checks the break key and what gives the
// terminal back. The run layer sits below the console and the terminals, so
// it reaches them only through the two small interfaces below.
//
// From the break key to the exit:
//   Ctrl-C -> SIGINT -> the terminal notes the break (terminal_hold.h)
//   the console, after each write and each key it reads:
//       Terminal::TakeBreak() -> "^C", a new line -> RunControl::EndProgram(255)
//   the file layer, after each block it reads, before each open and after
//   each call a signal interrupted (files/file_calls.h):
//       CheckBreak() -> CurrentRun().CheckBreak() -> the BreakCheck (the
//       console, on the screen and in line mode) -> the same test as above
// From a failed file call to the exit:
//   files/checked_file: CheckFile(error, site)
//       -> EndWithRunTimeError(error, site) -> CurrentRun().EndWithRunTimeError
//       (a lost output: EndWithReason(1) -> CurrentRun().EndWithReason)
// Every end, whichever it is:
//   RunControl::GiveTerminalBack() -> the HeldTerminal (program start: the
//   console shows its last frame, the terminal gets its settings back)
//   -> the end notes, but for the break key (program start: the warnings of
//   what the inputs still open have read)
//   -> the report line and the noted reason and warnings (run_end.h)
//   -> the exit function (tests) or _exit.
// Nothing here allocates or throws; a test's exit function may throw.
#pragma once

#include "run/run_end.h"

namespace zymro {

class RunControl {
 public:
  // Tests for the break key, and ends the run when it was pressed.
  class BreakCheck {
   public:
    virtual void CheckBreak() = 0;

   protected:
    ~BreakCheck() = default;
  };
  // The terminal the run holds: gives it back as it was found, after
  // showing what is to stay on it. Called on every way out, perhaps more
  // than once.
  class HeldTerminal {
   public:
    virtual void GiveBack() = 0;

   protected:
    ~HeldTerminal() = default;
  };

  constexpr RunControl() = default;

  // Null (as at the start) checks nothing, gives nothing back, and ends the
  // process with _exit.
  void SetBreakCheck(BreakCheck* check) { break_check_ = check; }
  void SetHeldTerminal(HeldTerminal* terminal) { terminal_ = terminal; }
  void SetExitFunction(void (*exit_function)(int)) { exit_function_ = exit_function; }
  // What notes the last warnings at an end, before they are written (the
  // files still open: what they have read); null notes nothing more.
  void SetEndNotes(void (*end_notes)()) { end_notes_ = end_notes; }

  // Runs the break check: returns unless the break key was pressed.
  void CheckBreak() const;
  // Gives the terminal back; safe to call more than once.
  void GiveTerminalBack() const;

  // Ends the run with the given exit code. Files are not closed or written
  // out here; the terminal is given back first, then the noted warnings go
  // to standard error (except after the break key, exit code 255, which ends
  // a run with nothing more said). Every end but the break key's writes the
  // warnings, the end notes' among them. In a verbose run that ends with exit code
  // 0 the noted summary follows them, as "program: summary".
  [[noreturn]] void EndProgram(int code) const;
  // Writes "Runtime error NNN at SSSS:OOOO." CR LF to standard output, then
  // a plain-words reason on standard error when one was noted, and ends the
  // run with the error number as exit code. The noted warnings follow the
  // reason.
  [[noreturn]] void EndWithRunTimeError(int number, CallSite site) const;
  // Ends the run with the given exit code after writing the noted reason on
  // standard error, without a report line: for failures that are not file
  // errors, such as standard input ending in a batch run.
  [[noreturn]] void EndWithReason(int code) const;

 private:
  [[noreturn]] void Exit(int code) const;
  void NoteAtEnd() const;

  BreakCheck* break_check_ = nullptr;
  HeldTerminal* terminal_ = nullptr;
  void (*exit_function_)(int) = nullptr;
  void (*end_notes_)() = nullptr;
};

// The run in force: a plain RunControl until one is set. Setting one returns
// the one it replaces (null for the plain one); null sets the plain one
// again. The run in force must outlive its time in force.
const RunControl& CurrentRun();
const RunControl* SetCurrentRun(const RunControl* run);

// The ends of the run in force, for code that is handed no run control: the
// checked file calls and the programs' own sequences.
[[noreturn]] inline void EndProgram(int code) { CurrentRun().EndProgram(code); }
[[noreturn]] inline void EndWithRunTimeError(int number, CallSite site) {
  CurrentRun().EndWithRunTimeError(number, site);
}
[[noreturn]] inline void EndWithReason(int code) { CurrentRun().EndWithReason(code); }

}  // namespace zymro
