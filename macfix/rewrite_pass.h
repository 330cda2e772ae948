// The rewriting pass over the macro file: every line of
// the input, rewritten, goes to the output with CR LF, through the same
// reads and writes, in the same order, as the line at a time calls
// (AtEndOfFile, ReadLine, RewriteMacroLine and WriteLine) would make, and
// with the input's lines tallied for the warnings after the run as ReadLine
// tallies them.
#pragma once

#include <cstdint>

#include "base/bounded_string.h"
#include "files/text_file.h"
#include "macfix/rewrite.h"

namespace zymro::macfix {

// The step of a line at which a file operation failed.
enum class PassStep : unsigned char {
  kAtEnd,    // the end-of-file test at the start of a line
  kRead,     // reading the line's first 255 bytes
  kRest,     // passing over the rest of the line and its end
  kWrite,    // writing the line
  kLineEnd,  // writing its CR LF
};

// Called once a line has been written, before the next is read.
struct LineDone {
  void (*call)(void* context);
  void* context;
};

// Reads input from where it stands to its end; line is the working line.
// Adds the placeholders it replaces to placeholders_filled. Returns 0, or the
// error number of the first failed operation with its step in failed_at;
// nothing more is read or written after a failure.
int RewriteLines(TextFile& input, TextFile& output, const UserProfile& profile, String255& line,
                 LineDone done, std::int64_t& placeholders_filled, PassStep& failed_at);

}  // namespace zymro::macfix
