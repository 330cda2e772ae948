// The pass reads the input through the text file's watched reading
// (text_file.h), which classifies each block once as it comes in and tells
// where each line holds a byte that the placeholders' scan looks for
// (rewrite.h): a line without one goes from the input's buffer to the
// output's as it is, a line with one is rewritten from the positions already
// known. The reads, the tallies and the failures are those of the line at a
// time reading.
#include "macfix/rewrite_pass.h"

#include <cstdint>

namespace zymro::macfix {

int RewriteLines(TextFile& input, TextFile& output, const UserProfile& profile, String255& line,
                 LineDone done, std::int64_t& placeholders_filled, PassStep& failed_at) {
  const PreparedProfile prepared(profile);
  WatchBytes(input, kScannedBytes);
  for (;;) {
    WatchedLine read;
    int error = ReadWatchedLine(input, line, read);
    if (error != 0) {
      constexpr PassStep kStepOf[] = {PassStep::kAtEnd, PassStep::kRead, PassStep::kRest};
      failed_at = kStepOf[static_cast<int>(read.failed_at)];
      return error;
    }
    if (read.at_end) return 0;
    Text out = read.bytes;
    if (AnyBit(read.watched)) {
      if (read.bytes.data() != line.data()) line = read.bytes;
      placeholders_filled += RewriteMacroLine(line, prepared, read.watched);
      out = line;
    }
    bool in_line_end = false;
    error = WriteLine(output, out, in_line_end);
    if (error != 0) {
      failed_at = in_line_end ? PassStep::kLineEnd : PassStep::kWrite;
      return error;
    }
    done.call(done.context);
  }
}

}  // namespace zymro::macfix
