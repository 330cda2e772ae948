/*
 * Carries out each way of ending a run as a fixed sequence that closes in Exit, and keeps the run
 * in force in one global pointer, with a constant plain run behind it.
 */
#include "run/run_control.h"

#include <unistd.h>

namespace zymro {
namespace {

constexpr RunControl kPlainRun;
const RunControl* g_current_run = nullptr;

}  // namespace

const RunControl& CurrentRun() { return g_current_run != nullptr ? *g_current_run : kPlainRun; }

const RunControl* SetCurrentRun(const RunControl* run) {
  const RunControl* previous = g_current_run;
  g_current_run = run;
  return previous;
}

void RunControl::CheckBreak() const {
  if (break_check_ != nullptr) break_check_->CheckBreak();
}

void RunControl::GiveTerminalBack() const {
  if (terminal_ != nullptr) terminal_->GiveBack();
}

// For code 255 this is the only give-back; the other ends reach it a second time here.
void RunControl::Exit(int code) const {
  GiveTerminalBack();
  // If the exit function returns, _exit still ends the process, without flushing stdio buffers.
  if (exit_function_ != nullptr) exit_function_(code);
  ::_exit(code);
}

void RunControl::NoteAtEnd() const {
  if (end_notes_ != nullptr) end_notes_();
}

void RunControl::EndProgram(int code) const {
  // The break key ends a run with nothing more said.
  if (code != 255) {
    GiveTerminalBack();
    NoteAtEnd();
    WriteWarnings();
  }
  if (code == 0) WriteSummary();
  Exit(code);
}

void RunControl::EndWithRunTimeError(int number, CallSite site) const {
  // Give the terminal back first, so neither line disturbs the drawn screen.
  GiveTerminalBack();
  // Must precede WriteReason, which also writes the warnings that the end notes add.
  NoteAtEnd();
  WriteRunTimeError(number, site);
  WriteReason();
  Exit(number);
}

void RunControl::EndWithReason(int code) const {
  GiveTerminalBack();
  NoteAtEnd();
  WriteReason();
  Exit(code);
}

}  // namespace zymro
