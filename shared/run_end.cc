/*
 * Carries out the ways a run ends. Each path gives the terminal back through the registered hook,
 * writes what it has to say straight to the standard descriptors, and leaves through Exit. The
 * notes of failures and warnings are only read here, and only at the end.
 */
#include "shared/run_end.h"

#include <unistd.h>

#include "shared/write_all.h"

namespace zymro {
namespace {

void (*g_run_end_hook)() = nullptr;
void (*g_exit_function)(int) = nullptr;
const char* g_program_name = "";

void GiveTerminalBack() {
  if (g_run_end_hook != nullptr) g_run_end_hook();
}

// Runs the hook again even when the caller already has, so the hook must bear repeated calls. A
// replacement exit function that returns still falls through to _exit.
[[noreturn]] void Exit(int code) {
  GiveTerminalBack();
  if (g_exit_function != nullptr) g_exit_function(code);
  ::_exit(code);
}

// "program: file: cause" and a new line on standard error; without a file,
// "program: cause".
void WriteFileLine(Text file, Text cause) {
  char reason[600];
  int n = 0;
  // Stops at 599 bytes, cutting a long line short, so the new line below still has room.
  auto put = [&](Text t) {
    for (int i = 1; i <= t.length() && n < static_cast<int>(sizeof reason) - 1; ++i)
      reason[n++] = static_cast<char>(t.at(i));
  };
  put(Text(g_program_name));
  put(Text(": "));
  if (!file.empty()) {
    put(file);
    put(Text(": "));
  }
  put(cause);
  reason[n++] = '\n';
  WriteAll(STDERR_FILENO, reason, n);
}

void WriteWarnings() {
  for (int i = 0; i < WarningCount(); ++i) {
    Text file, cause;
    NotedWarning(i, file, cause);
    WriteFileLine(file, cause);
  }
}

// The noted failure's reason, then the warnings.
void WriteReason() {
  Text file, cause;
  if (NotedFailure(file, cause)) WriteFileLine(file, cause);
  WriteWarnings();
}

}  // namespace

// Keeps the pointer, not a copy, so the string must last until the run ends.
void SetProgramName(const char* name) { g_program_name = name; }
void SetRunEndHook(void (*hook)()) { g_run_end_hook = hook; }
void SetExitFunction(void (*exit_function)(int)) { g_exit_function = exit_function; }

int FormatRunTimeError(int number, CallSite site, char* out) {
  static const char kHex[] = "0123456789ABCDEF";
  int n = 0;
  for (const char* p = "Runtime error "; *p != 0; ++p) out[n++] = *p;
  // Always three digits: 5 gives 005, and anything above 999 loses its higher digits.
  out[n++] = static_cast<char>('0' + number / 100 % 10);
  out[n++] = static_cast<char>('0' + number / 10 % 10);
  out[n++] = static_cast<char>('0' + number % 10);
  for (const char* p = " at "; *p != 0; ++p) out[n++] = *p;
  // Takes four bits at a time from the top, so segment 0x12 prints as 0012.
  for (int shift = 12; shift >= 0; shift -= 4) out[n++] = kHex[(site.segment >> shift) & 15];
  out[n++] = ':';
  for (int shift = 12; shift >= 0; shift -= 4) out[n++] = kHex[(site.offset >> shift) & 15];
  out[n++] = '.';
  out[n++] = '\r';
  out[n++] = '\n';
  return n;
}

void EndProgram(int code) {
  // The break key ends a run with nothing more said.
  if (code != 255) {
    GiveTerminalBack();
    WriteWarnings();
  }
  // For code 255 this is the only call that gives the terminal back.
  Exit(code);
}

void EndWithRunTimeError(int number, CallSite site) {
  // Give the terminal back first, so neither line disturbs the drawn screen.
  GiveTerminalBack();
  // The report takes 33 bytes with its CR LF and has no terminating zero, so the returned length
  // is needed.
  char line[40];
  WriteAll(STDOUT_FILENO, line, FormatRunTimeError(number, site, line));
  WriteReason();
  Exit(number);
}

void EndWithReason(int code) {
  GiveTerminalBack();
  WriteReason();
  Exit(code);
}

}  // namespace zymro
