// The rewriting pass done a line at a time (AtEndOfFile, ReadString,
// SkipToNextLine, RewriteMacroLine, WriteString, EndLine, then the bar), and
// a way to run it or the block-at-a-time pass over a file in memory with
// every call recorded and a chosen read or write failing. The pass tests
// and the pass fuzz target compare the two; the programs never include it.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "macfix/rewrite_pass.h"
#include "shared/file_calls.h"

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

struct Outcome {
  int open_error = 0;
  int error = 0;
  PassStep step = PassStep::kAtEnd;
  int close_error = 0;
  std::vector<std::string> events;
  bool operator==(const Outcome&) const = default;
};

[[maybe_unused]] std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  out << "error " << o.error << " at step " << static_cast<int>(o.step) << ", closing "
      << o.close_error << ", " << o.events.size() << " events:";
  for (const std::string& e : o.events)
    out << "\n  " << (e.size() > 60 ? e.substr(0, 60) + "..." : e);
  return out;
}

// The pass a line at a time.
int LineAtATime(TextFile& in, TextFile& out, const UserProfile& profile, PassStep& step) {
  for (;;) {
    bool at_end = false;
    if (int error = AtEndOfFile(in, at_end); error != 0) {
      step = PassStep::kAtEnd;
      return error;
    }
    if (at_end) return 0;
    String255 line;
    if (int error = ReadString(in, line); error != 0) {
      step = PassStep::kRead;
      return error;
    }
    if (int error = SkipToNextLine(in); error != 0) {
      step = PassStep::kRest;
      return error;
    }
    zymro::macfix::RewriteMacroLine(line, profile);
    if (int error = WriteString(out, line); error != 0) {
      step = PassStep::kWrite;
      return error;
    }
    if (int error = EndLine(out); error != 0) {
      step = PassStep::kLineEnd;
      return error;
    }
    LineDoneHere(nullptr);
  }
}

Outcome PassOnce(bool blocks, const UserProfile& profile, int fail_read, int fail_write,
                 std::size_t chunk) {
  Files::Reset(chunk);
  Files::fail_read = fail_read;
  Files::fail_write = fail_write;
  TextFile in, out;
  Outcome o;
  o.open_error = OpenForReading(in, "IN") + CreateForWriting(out, "OUT");
  if (blocks) {
    String255 line;
    o.error = RewriteLines(in, out, profile, line, {LineDoneHere, nullptr}, o.step);
  } else {
    o.error = LineAtATime(in, out, profile, o.step);
  }
  if (o.error == 0) o.close_error = CloseFile(out);
  o.events = Files::events;
  return o;
}

}  // namespace
}  // namespace zymro::macfix::reference
