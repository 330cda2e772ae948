// The rewriting pass over the macro file, a block at a time: every line of
// the input, rewritten, goes to the output with CR LF, through the same
// reads and writes, in the same order, as the line at a time calls
// (AtEndOfFile, ReadString and SkipToNextLine, RewriteMacroLine,
// WriteString and EndLine) would make.
#pragma once

#include "macfix/rewrite.h"
#include "shared/bounded_string.h"
#include "shared/text_file.h"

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
// Returns 0, or the error number of the first failed operation with its
// step in failed_at; nothing more is read or written after a failure.
int RewriteLines(TextFile& input, TextFile& output, const UserProfile& profile, String255& line,
                 LineDone done, PassStep& failed_at);

}  // namespace zymro::macfix
