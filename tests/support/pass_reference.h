// The rewriting pass done a line at a time, as the program's loop was
// (AtEndOfFile, ReadLine, RewriteMacroLine, WriteLine, then the bar), after a
// count of the lines done a line at a time (AtEndOfFile, SkipToNextLine); and
// a way to run it, or the block-at-a-time pass after CountLines, over a file
// in memory with every call recorded and a chosen read or write failing, and
// with what the input's lines were tallied as and the warnings closing it
// gives. The pass tests and the pass fuzz target compare the two; the
// programs never include it.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "files/file_calls.h"
#include "files/text_file.h"
#include "macfix/rewrite_pass.h"
#include "run/run_notes.h"
#include "tests/support/rewrite_line.h"

namespace zymro::macfix::reference {
namespace {

// The input in memory, read at most `chunk` bytes a call; every call and
// every line done in one list, in order.
struct Files {
  static inline std::string input;
  static inline std::size_t at = 0;
  static inline std::size_t chunk = 128;
  static inline std::vector<std::string> events;
  static inline std::string written;
  static inline int fail_read = 0, fail_write = 0;  // the Nth call fails; 0: none
  static inline int reads = 0, writes = 0;

  static void Reset(std::size_t read_size) {
    at = 0;
    chunk = read_size;
    events.clear();
    written.clear();
    fail_read = fail_write = reads = writes = 0;
  }
  static int Open(const char*, int flags, mode_t) {
    if ((flags & O_ACCMODE) != O_RDONLY) return 1001;
    at = 0;
    events.push_back("open");
    return 1000;
  }
  static ssize_t Read(int, void* buffer, size_t count) {
    if (++reads == fail_read) {
      events.push_back("read fails");
      errno = EIO;
      return -1;
    }
    const std::size_t n = std::min({count, chunk, input.size() - at});
    std::memcpy(buffer, input.data() + at, n);
    at += n;
    events.push_back("read " + std::to_string(n));
    return static_cast<ssize_t>(n);
  }
  static ssize_t Write(int, const void* buffer, size_t count) {
    if (++writes == fail_write) {
      events.push_back("write fails");
      errno = EIO;
      return -1;
    }
    written.append(static_cast<const char*>(buffer), count);
    events.push_back("write " + std::string(static_cast<const char*>(buffer), count));
    return static_cast<ssize_t>(count);
  }
  static int Close(int) { return 0; }
};

const FileCalls kFiles = {Files::Open, Files::Read, Files::Write, Files::Close};

void LineDoneHere(void*) { Files::events.push_back("line done"); }

// What the input's lines were tallied as for the warnings after the run.
struct Tallies {
  bool line_ended_at_cr = false;
  bool lf_in_line = false;
  int cut_to = 0;
  std::int64_t lines_cut = 0;
  std::int64_t bytes_dropped = 0;
  std::int64_t lines_read = 0;
  std::int64_t lines_counted = 0;
  bool operator==(const Tallies&) const = default;
};

Tallies TalliesOf(const TextFile& in) {
  return {in.line_ended_at_cr, in.lf_in_line, in.cut_to,       in.lines_cut,
          in.bytes_dropped,    in.lines_read, in.lines_counted};
}

struct Outcome {
  int open_error = 0;
  int count_error = 0;
  int error = 0;
  PassStep step = PassStep::kAtEnd;
  int close_error = 0;
  std::int64_t placeholders_filled = 0;
  Tallies tallies;  // after the pass
  // The failure noted and the warnings noted, once both files are closed.
  std::vector<std::string> notes;
  std::vector<std::string> events;
  bool operator==(const Outcome&) const = default;
};

[[maybe_unused]] std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  const Tallies& t = o.tallies;
  out << "counting error " << o.count_error << ", error " << o.error << " at step "
      << static_cast<int>(o.step) << ", closing " << o.close_error << ", " << o.placeholders_filled
      << " placeholders; tallies: " << t.lines_read << " lines read of " << t.lines_counted
      << " counted, " << t.lines_cut << " cut to " << t.cut_to << " (" << t.bytes_dropped
      << " bytes dropped), LF in a line " << t.lf_in_line << ", a line ended at CR "
      << t.line_ended_at_cr << "; notes:";
  for (const std::string& n : o.notes) out << "\n  " << n;
  out << "\n" << o.events.size() << " events:";
  for (const std::string& e : o.events)
    out << "\n  " << (e.size() > 60 ? e.substr(0, 60) + "..." : e);
  return out;
}

// The count a line at a time; returns the error and whether it came within
// a line, as CountLines does.
int CountLineAtATime(TextFile& in, std::int64_t& lines, bool& within_line) {
  for (;;) {
    within_line = false;
    bool at_end = false;
    if (int error = AtEndOfFile(in, at_end); error != 0) return error;
    if (at_end) return 0;
    ++lines;
    within_line = true;
    if (int error = SkipToNextLine(in); error != 0) return error;
  }
}

// The pass a line at a time.
int LineAtATime(TextFile& in, TextFile& out, const UserProfile& profile,
                std::int64_t& placeholders_filled, PassStep& step) {
  for (;;) {
    bool at_end = false;
    if (int error = AtEndOfFile(in, at_end); error != 0) {
      step = PassStep::kAtEnd;
      return error;
    }
    if (at_end) return 0;
    String255 line;
    bool in_rest = false;
    if (int error = ReadLine(in, line, in_rest); error != 0) {
      step = in_rest ? PassStep::kRest : PassStep::kRead;
      return error;
    }
    placeholders_filled += zymro::macfix::RewriteMacroLine(line, profile);
    bool in_line_end = false;
    if (int error = WriteLine(out, line, in_line_end); error != 0) {
      step = in_line_end ? PassStep::kLineEnd : PassStep::kWrite;
      return error;
    }
    LineDoneHere(nullptr);
  }
}

std::string AsString(Text text) {
  return std::string(reinterpret_cast<const char*>(text.data()),
                     static_cast<std::size_t>(text.length()));
}

// The failure and the warnings noted so far.
std::vector<std::string> Notes() {
  std::vector<std::string> notes;
  Text file, cause;
  if (NotedFailure(file, cause))
    notes.push_back("failure: " + AsString(file) + ": " + AsString(cause));
  for (int i = 0; i < WarningCount(); ++i) {
    NotedWarning(i, file, cause);
    notes.push_back("warning: " + AsString(file) + ": " + AsString(cause));
  }
  return notes;
}

// Counts the input's lines, opens it again and rewrites it to the output,
// as the program does (a failed count ends it there); then closes both, the
// output only when nothing failed.
Outcome PassOnce(bool blocks, const UserProfile& profile, int fail_read, int fail_write,
                 std::size_t chunk) {
  Files::Reset(chunk);
  Files::fail_read = fail_read;
  Files::fail_write = fail_write;
  ClearFailureNote();
  ClearWarnings();
  TextFile in, out;
  Outcome o;
  o.open_error = OpenForReading(in, "IN") + CreateForWriting(out, "OUT");
  std::int64_t lines = 0;
  bool within_line = false;
  o.count_error = blocks ? CountLines(in, INT64_MAX, lines, within_line)
                         : CountLineAtATime(in, lines, within_line);
  if (o.count_error == 0) {
    o.open_error += OpenForReading(in, "IN");
    in.lines_counted = lines;
    if (blocks) {
      String255 line;
      o.error = RewriteLines(in, out, profile, line, {LineDoneHere, nullptr}, o.placeholders_filled,
                             o.step);
    } else {
      o.error = LineAtATime(in, out, profile, o.placeholders_filled, o.step);
    }
  } else {
    o.step = within_line ? PassStep::kRest : PassStep::kAtEnd;
  }
  o.tallies = TalliesOf(in);
  if (o.count_error == 0 && o.error == 0) o.close_error = CloseFile(out);
  o.close_error += CloseFile(in);
  o.notes = Notes();
  o.events = Files::events;
  return o;
}

}  // namespace
}  // namespace zymro::macfix::reference
