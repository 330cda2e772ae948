// The pass classifies each block of the input once, as it comes in: where
// its CRs and LFs are and where it holds a noted byte (rewrite.h). A line
// that lies whole in the block, with the byte after its CR, is taken from
// the masks: without a noted byte it goes from the input's buffer to the
// output's in one move, with one it is rewritten from the positions already
// known. A line that goes on past the block (or whose CR ends the block, so
// that an LF may follow in the next) is taken a block at a time up to its
// end, and a line longer than 255 bytes is left to the text file's own line
// reading from where it goes past them, which cuts it and passes over the
// rest and the line end; the new block is classified after it. So every
// line end, cut and block read is found where the line at a time reading
// finds it, and every line is tallied for the warnings after the run
// (text_file.h) as that reading tallies it, at the same points.
#include "macfix/rewrite_pass.h"

#include <cstdint>

#include "base/byte_masks.h"
#include "base/control_codes.h"

namespace zymro::macfix {
namespace {

// The CRs, the noted bytes and the LFs of the buffered block.
struct BlockClasses {
  ByteMask crs;
  ByteMask noted;
  // For the tally: an LF right after a CR is that line's end, passed over,
  // and lies in no line's bytes; any other is an LF in a line, one that
  // follows no CR.
  ByteMask lfs;
};

inline void Classify(const TextFile& file, BlockClasses& classes) {
  const BlockMasks masks = MaskOfEach(file.buffer, file.count, kCR, kLF, kNotedBytes);
  classes.crs = masks.first;
  classes.lfs = masks.second;
  classes.noted = masks.set;
}

// Whether a line's bytes from..to of the block hold an LF that the tally
// has still to note (it no longer looks once a line has held one).
inline bool LoneLF(const TextFile& file, const BlockClasses& classes, int from, int to) {
  return !file.lf_in_line && AnyBit(classes.lfs, from, to);
}

// The noted positions of bytes from..to of the block, moved to start at
// position `at` of the line.
inline void AddPositions(NotedPositions& positions, const ByteMask& noted, int from, int to,
                         int at) {
  if (!AnyBit(noted, from, to)) return;
  const ByteMask bits = ShiftDown(Range(noted, from, to), from);
  // The line holds at most 255 bytes: no bit goes past the last word.
  const int word = at >> 6;
  const int shift = at & 63;
  for (int i = 0; i < 2 && word + i < 4; ++i) {
    positions.word[word + i] |= bits.word[i] << shift;
    if (shift != 0 && word + i + 1 < 4)
      positions.word[word + i + 1] |= bits.word[i] >> (64 - shift);
  }
}

bool Any(const NotedPositions& positions) {
  return (positions.word[0] | positions.word[1] | positions.word[2] | positions.word[3]) != 0;
}

// Reads the line that starts at the input's position and does not end in
// the buffer with the byte after its CR: its bytes so far are taken, then
// the next blocks are read (each classified) as far as its end. Each read is
// the one the line at a time reading makes at that point: while the line is
// short of 255 bytes it is reading the line, after its CR it is passing over
// the line's end; the line's bytes are tallied once they are all taken, its
// end once it is passed. A line longer than 255 bytes is left to the text
// file's own reading from where it goes past them, which cuts it, passes
// over its rest and tallies it whole.
int ReadAcrossBlocks(TextFile& input, BlockClasses& classes, String255& line,
                     NotedPositions& positions, PassStep& failed_at) {
  const int from = input.position;
  int cr = NextBit(classes.crs, from);  // none, or the buffer's last byte
  int end = cr >= 0 ? cr : input.count;
  line = Text(input.buffer + from, end - from);
  AddPositions(positions, classes.noted, from, end, 0);
  bool lf = LoneLF(input, classes, from, end);
  for (;;) {
    if (cr >= 0) TallyTakenBytes(input, lf);  // up to the CR that ends the block
    input.position = input.count;
    bool at_end = false;
    const int error = NextBlock(input, at_end);
    if (error != 0) {
      failed_at = cr >= 0 ? PassStep::kRest : PassStep::kRead;
      return error;
    }
    if (at_end) {
      // The file ends with the line, after its CR or without one.
      if (cr < 0) TallyTakenBytes(input, lf);
      TallyTakenEnd(input, cr >= 0);
      return 0;
    }
    Classify(input, classes);
    if (cr >= 0) {
      if (input.buffer[0] == kLF) input.position = 1;
      TallyTakenEnd(input, true);
      return 0;
    }
    const int length = line.length();
    const int next = NextBit(classes.crs, 0);
    end = next >= 0 ? next : input.count;
    if (length + end > String255::kCapacity || (next < 0 && length + end == String255::kCapacity))
      break;
    line.Append(Text(input.buffer, end));
    AddPositions(positions, classes.noted, 0, end, length);
    lf = lf || LoneLF(input, classes, 0, end);
    if (next >= 0 && next + 1 < input.count) {
      input.position = next + 1 + (input.buffer[next + 1] == kLF ? 1 : 0);
      TallyTakenBytes(input, lf);
      TallyTakenEnd(input, true);
      return 0;
    }
    cr = next;
  }
  int length = 0;
  bool in_rest = false;
  const int error =
      ReadLineOn(input, line.mutable_data(), line.length(), String255::kCapacity, length, in_rest);
  if (error != 0) {
    failed_at = in_rest ? PassStep::kRest : PassStep::kRead;
    return error;
  }
  line.SetLength(length);
  Classify(input, classes);
  positions = NotedPositionsIn(line);
  return 0;
}

}  // namespace

int RewriteLines(TextFile& input, TextFile& output, const UserProfile& profile, String255& line,
                 LineDone done, std::int64_t& placeholders_filled, PassStep& failed_at) {
  const PreparedProfile prepared(profile);
  BlockClasses classes;
  Classify(input, classes);
  for (;;) {
    int error = 0;
    if (input.position >= input.count) {
      // A line starts where the buffer is used up: the end-of-file test
      // reads the next block.
      bool at_end = false;
      error = NextBlock(input, at_end);
      if (error != 0) {
        failed_at = PassStep::kAtEnd;
        return error;
      }
      if (at_end) return 0;
      Classify(input, classes);
    }
    const int from = input.position;
    const int cr = NextBit(classes.crs, from);
    bool in_line_end = false;
    if (cr >= 0 && cr + 1 < input.count) {
      // The line, its CR and the byte after it are in the buffer: at most
      // 127 bytes, never cut. Without a noted byte it goes out as it is.
      input.position = cr + 1 + (input.buffer[cr + 1] == kLF ? 1 : 0);
      TallyTakenBytes(input, LoneLF(input, classes, from, cr));
      TallyTakenEnd(input, true);
      const Text bytes(input.buffer + from, cr - from);
      if (!AnyBit(classes.noted, from, cr)) {
        error = WriteLine(output, bytes, in_line_end);
      } else {
        line = bytes;
        NotedPositions positions;
        AddPositions(positions, classes.noted, from, cr, 0);
        placeholders_filled += RewriteMacroLine(line, prepared, positions);
        error = WriteLine(output, line, in_line_end);
      }
    } else {
      NotedPositions positions;
      error = ReadAcrossBlocks(input, classes, line, positions, failed_at);
      if (error != 0) return error;
      if (Any(positions)) placeholders_filled += RewriteMacroLine(line, prepared, positions);
      error = WriteLine(output, line, in_line_end);
    }
    if (error != 0) {
      failed_at = in_line_end ? PassStep::kLineEnd : PassStep::kWrite;
      return error;
    }
    done.call(done.context);
  }
}

}  // namespace zymro::macfix
