#include "shared/run_end.h"

#include "shared/text_file.h"

#include <unistd.h>

#include <cerrno>

namespace zymro {
namespace {

void (*g_run_end_hook)() = nullptr;
void (*g_exit_function)(int) = nullptr;
const char* g_program_name = "";
BoundedString<255> g_failed_file;
BoundedString<255> g_failure_cause;
bool g_failure_noted = false;

// Writes all of the bytes, going on after short writes and interruptions.
void WriteAll(int fd, const char* bytes, int length) {
  while (length > 0) {
    ssize_t n = ::write(fd, bytes, static_cast<std::size_t>(length));
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += n;
    length -= static_cast<int>(n);
  }
}

[[noreturn]] void Exit(int code) {
  if (g_run_end_hook != nullptr) g_run_end_hook();
  if (g_exit_function != nullptr) g_exit_function(code);
  ::_exit(code);
}

}  // namespace

bool CheckedAtEnd(TextFile& file, CallSite site) {
  bool at_end = false;
  CheckFile(AtEndOfFile(file, at_end), site);
  return at_end;
}

void SetProgramName(const char* name) { g_program_name = name; }
void SetRunEndHook(void (*hook)()) { g_run_end_hook = hook; }
void SetExitFunction(void (*exit_function)(int)) { g_exit_function = exit_function; }

void NoteFailure(Text file, Text cause) {
  g_failed_file = file;
  g_failure_cause = cause;
  g_failure_noted = true;
}

void ClearFailureNote() { g_failure_noted = false; }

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

void EndProgram(int code) { Exit(code); }

namespace {

// "program: file: cause" on standard error, when a failure was noted.
void WriteReason() {
  if (g_failure_noted) {
    char reason[600];
    int n = 0;
    auto put = [&](Text t) {
      for (int i = 1; i <= t.length() && n < static_cast<int>(sizeof reason) - 1; ++i)
        reason[n++] = static_cast<char>(t.at(i));
    };
    put(Text(g_program_name));
    put(Text(": "));
    put(g_failed_file);
    put(Text(": "));
    put(g_failure_cause);
    reason[n++] = '\n';
    WriteAll(STDERR_FILENO, reason, n);
  }
}

}  // namespace

void EndWithRunTimeError(int number, CallSite site) {
  // Give the terminal back first, so neither line disturbs the drawn screen.
  if (g_run_end_hook != nullptr) g_run_end_hook();
  char line[40];
  WriteAll(STDOUT_FILENO, line, FormatRunTimeError(number, site, line));
  WriteReason();
  Exit(number);
}

void EndWithReason(int code) {
  if (g_run_end_hook != nullptr) g_run_end_hook();
  WriteReason();
  Exit(code);
}

}  // namespace zymro
