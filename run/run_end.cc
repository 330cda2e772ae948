#include "run/run_end.h"

#include <unistd.h>

#include "base/visible_text.h"
#include "base/write_all.h"

namespace zymro {
namespace {

void (*g_run_end_hook)() = nullptr;
void (*g_exit_function)(int) = nullptr;
const char* g_program_name = "";
bool g_verbose = false;

void GiveTerminalBack() {
  if (g_run_end_hook != nullptr) g_run_end_hook();
}

[[noreturn]] void Exit(int code) {
  GiveTerminalBack();
  if (g_exit_function != nullptr) g_exit_function(code);
  ::_exit(code);
}

// "program: file: cause" and a new line on standard error; without a file,
// "program: cause". The file's name and the cause may hold text from
// outside (a name found on disk, a name given on the command line): both go
// in their visible form.
void WriteFileLine(Text file, Text cause) {
  MessageLine line;
  line.Own(g_program_name).Own(": ");
  if (!file.empty()) line.Outside(file).Own(": ");
  line.Outside(cause);
  line.WriteTo(STDERR_FILENO);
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

void SetProgramName(const char* name) { g_program_name = name; }
void SetVerbose(bool verbose) { g_verbose = verbose; }
void SetRunEndHook(void (*hook)()) { g_run_end_hook = hook; }
void SetExitFunction(void (*exit_function)(int)) { g_exit_function = exit_function; }

int FormatRunTimeError(int number, CallSite site, char* out) {
  static const char kHex[] = "0123456789ABCDEF";
  int n = 0;
  for (const char* p = "Runtime error "; *p != 0; ++p) out[n++] = *p;
  out[n++] = static_cast<char>('0' + number / 100 % 10);
  out[n++] = static_cast<char>('0' + number / 10 % 10);
  out[n++] = static_cast<char>('0' + number % 10);
  for (const char* p = " at "; *p != 0; ++p) out[n++] = *p;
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
  if (code == 0 && g_verbose && !NotedSummary().empty()) {
    MessageLine line;
    line.Own(g_program_name).Own(": ").Own(NotedSummary());
    line.WriteTo(STDERR_FILENO);
  }
  Exit(code);
}

void EndWithRunTimeError(int number, CallSite site) {
  // Give the terminal back first, so neither line disturbs the drawn screen.
  GiveTerminalBack();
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
