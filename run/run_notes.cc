#include "run/run_notes.h"

namespace zymro {
namespace {

BoundedString<255> g_failed_file;
BoundedString<255> g_failure_cause;
bool g_failure_noted = false;

struct Warning {
  BoundedString<79> file;
  BoundedString<120> cause;
};
constexpr int kMostWarnings = 8;
Warning g_warnings[kMostWarnings];
int g_warning_count = 0;

BoundedString<160> g_summary;

// Keeps the text; one longer than the room is cut at the start of a
// character (a UTF-8 sequence is never split) and ends in "...", so that the
// reader sees that it goes on.
template <int C>
void KeepMarked(BoundedString<C>& to, Text from) {
  to = from;
  if (from.length() <= C) return;
  int keep = C - 3;
  // A UTF-8 character is at most a lead byte and three more: the cut moves
  // back to the lead byte of the character it would split, and stays where
  // it is among bytes that continue no character.
  int start = keep;
  while (start > 0 && keep - start < 3 && (from.data()[start] & 0xC0) == 0x80) --start;
  if (start < keep && (from.data()[start] & 0xC0) == 0xC0) keep = start;
  to = Text(from.data(), keep);
  to.Append(Text("..."));
}

}  // namespace

void NoteFailure(Text file, Text cause) {
  KeepMarked(g_failed_file, file);
  KeepMarked(g_failure_cause, cause);
  g_failure_noted = true;
}

// The old texts stay in place, but NotedFailure tests the flag before it hands them out.
void ClearFailureNote() { g_failure_noted = false; }

bool NotedFailure(Text& file, Text& cause) {
  if (!g_failure_noted) return false;
  file = g_failed_file;
  cause = g_failure_cause;
  return true;
}

void NoteWarning(Text file, Text cause) {
  for (int i = 0; i < g_warning_count; ++i)
    if (g_warnings[i].file == file && g_warnings[i].cause == cause) return;
  if (g_warning_count == kMostWarnings) return;
  KeepMarked(g_warnings[g_warning_count].file, file);
  KeepMarked(g_warnings[g_warning_count].cause, cause);
  ++g_warning_count;
}

void ClearWarnings() { g_warning_count = 0; }

int WarningCount() { return g_warning_count; }

void NotedWarning(int i, Text& file, Text& cause) {
  file = g_warnings[i].file;
  cause = g_warnings[i].cause;
}

void NoteSummary(Text summary) { g_summary = summary; }
void ClearSummary() { g_summary = Text(); }
Text NotedSummary() { return g_summary; }

}  // namespace zymro
