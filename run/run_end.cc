#include "run/run_end.h"

#include <unistd.h>

#include "base/visible_text.h"
#include "base/write_all.h"

namespace zymro {
namespace {

const char* g_program_name = "";
bool g_verbose = false;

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

}  // namespace

void SetProgramName(const char* name) { g_program_name = name; }
void SetVerbose(bool verbose) { g_verbose = verbose; }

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

void WriteRunTimeError(int number, CallSite site) {
  char line[40];
  WriteAll(STDOUT_FILENO, line, FormatRunTimeError(number, site, line));
}

void WriteWarnings() {
  for (int i = 0; i < WarningCount(); ++i) {
    Text file;
    Text cause;
    NotedWarning(i, file, cause);
    WriteFileLine(file, cause);
  }
}

void WriteReason() {
  Text file;
  Text cause;
  if (NotedFailure(file, cause)) WriteFileLine(file, cause);
  WriteWarnings();
}

void WriteSummary() {
  if (!g_verbose || NotedSummary().empty()) return;
  MessageLine line;
  line.Own(g_program_name).Own(": ").Own(NotedSummary());
  line.WriteTo(STDERR_FILENO);
}

}  // namespace zymro
