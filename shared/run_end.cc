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

struct Warning {
  BoundedString<79> file;
  BoundedString<120> cause;
};
Warning g_warnings[8];
int g_warning_count = 0;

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

void CheckFile(int error, CallSite site) {
  if (error == kOutputLost) EndWithReason(1);
  if (error != 0) EndWithRunTimeError(error, site);
}

bool CheckedAtEnd(TextFile& file, CallSite site) {
  bool at_end = false;
  CheckFile(AtEndOfFile(file, at_end), site);
  return at_end;
}

std::int64_t CheckedCountLines(TextFile& file, std::int64_t limit, CallSite line_start,
                               CallSite within_line) {
  std::int64_t lines = 0;
  bool within = false;
  int error = CountLines(file, limit, lines, within);
  CheckFile(error, within ? within_line : line_start);
  return lines;
}

int CheckedReadLine(TextFile& file, unsigned char* dest, int capacity, CallSite bytes_site,
                    CallSite rest_site) {
  int length = 0;
  bool in_rest = false;
  int error = ReadLine(file, dest, capacity, length, in_rest);
  CheckFile(error, in_rest ? rest_site : bytes_site);
  return length;
}

void CheckedWriteLine(TextFile& file, Text text, CallSite text_site, CallSite line_end_site) {
  bool in_line_end = false;
  int error = WriteLine(file, text, in_line_end);
  CheckFile(error, in_line_end ? line_end_site : text_site);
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

void NoteWarning(Text file, Text cause) {
  for (int i = 0; i < g_warning_count; ++i)
    if (g_warnings[i].file == file && g_warnings[i].cause == cause) return;
  if (g_warning_count == static_cast<int>(sizeof g_warnings / sizeof g_warnings[0])) return;
  g_warnings[g_warning_count].file = file;
  g_warnings[g_warning_count].cause = cause;
  ++g_warning_count;
}

void ClearWarnings() { g_warning_count = 0; }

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

namespace {

// "program: file: cause" and a new line on standard error.
void WriteFileLine(Text file, Text cause) {
  char reason[600];
  int n = 0;
  auto put = [&](Text t) {
    for (int i = 1; i <= t.length() && n < static_cast<int>(sizeof reason) - 1; ++i)
      reason[n++] = static_cast<char>(t.at(i));
  };
  put(Text(g_program_name));
  put(Text(": "));
  put(file);
  put(Text(": "));
  put(cause);
  reason[n++] = '\n';
  WriteAll(STDERR_FILENO, reason, n);
}

// The noted failure's reason, then the warnings.
void WriteReason() {
  if (g_failure_noted) WriteFileLine(g_failed_file, g_failure_cause);
  for (int i = 0; i < g_warning_count; ++i) WriteFileLine(g_warnings[i].file, g_warnings[i].cause);
}

}  // namespace

void EndProgram(int code) {
  if (code != 255) {
    if (g_run_end_hook != nullptr) g_run_end_hook();
    for (int i = 0; i < g_warning_count; ++i) WriteFileLine(g_warnings[i].file, g_warnings[i].cause);
  }
  Exit(code);
}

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
