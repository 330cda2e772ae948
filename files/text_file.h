// DOS text files read and written a line at a time through a 128-byte buffer.
//
// Reading: a line ends at CR, and an LF right after the CR is passed over; an
// LF anywhere else is an ordinary byte. A Ctrl-Z (26) byte or the physical end
// ends the file, and nothing after a Ctrl-Z is ever read.
// Writing: the bytes go out in whole 128-byte blocks; CloseFile writes the rest.
// A file opened for writing is locked (an advisory record lock over the whole
// file, held by the process) before it is emptied and stays locked until it
// is closed, so that a second run in the same folder cannot empty it under
// the first; CloseFile checks that the name still leads to the file written.
//
// Every operation returns an error number (file_errors.h), 0 for success,
// and notes the reason for a failure (run_notes.h). The system calls go
// through the seam in file_calls.h.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "base/bounded_string.h"
#include "base/byte_masks.h"
#include "base/control_codes.h"
#include "files/file_calls.h"
#include "files/file_errors.h"

namespace zymro {

struct TextFile {
  enum class Mode : unsigned char { kClosed, kReading, kWriting };
  static constexpr int kBufferSize = 128;

  BoundedString<79> name;
  Mode mode = Mode::kClosed;
  int handle = -1;
  int position = 0;  // next byte of the buffer
  int count = 0;     // valid bytes in the buffer while reading
  bool physical_end = false;
  bool ctrl_z_found = false;  // the buffer's data stops at a Ctrl-Z: nothing follows
  // What the lines ReadLine took held, for the warnings after the run.
  bool line_ended_at_cr = false;  // some line ended at a CR
  bool lf_in_line = false;        // some line held an LF, which follows no CR
  int cut_to = 0;                 // the capacity the longest lines were cut to
  std::int64_t lines_cut = 0;
  std::int64_t bytes_dropped = 0;  // beyond the capacity, line ends not counted
  std::int64_t lines_read = 0;
  // The lines counted before this pass (CheckedCountAndReopen), -1 if none.
  std::int64_t lines_counted = -1;
  // The name led to another file when the input was opened again.
  bool replaced = false;
  // An output that is a regular file: it is synced to disk before it is closed.
  bool regular_output = false;
  std::int64_t bytes_written = 0;
  // The identity of the file opened (device 0 and inode 0 until known).
  dev_t device = 0;
  ino_t inode = 0;
  // The permission bits of the file opened, and those an output that does
  // not exist yet is created with (less the umask); an output that exists
  // keeps its own.
  mode_t permissions = 0;
  mode_t create_permissions = 0666;
  // While bytes are watched (WatchBytes): each block's CRs (first), LFs
  // (second) and watched bytes (set), found as the block comes in.
  bool watching = false;
  ByteSet watched;
  EachKernel classify = nullptr;  // the classification's kernel, chosen for the set
  BlockMasks classes;
  unsigned char buffer[kBufferSize] = {};
};

// Both opens close the file first when it is open. Neither open blocks: a
// file that may keep the run waiting (a FIFO with nobody at its other end, a
// device) is waited for until it is ready, in a wait that the break key
// always ends (file_calls.h). A missing input is looked for in any letter
// case (dos_name.h). Opening an input again starts it over, with a warning
// when the name now leads to another file.
int OpenForReading(TextFile& file, Text name);
// Refuses, with kAccessDenied, a name that is a symbolic link (it is never
// followed, so that no file elsewhere is emptied or created through it), a
// name that leads to a file open for reading (a hard link to an input),
// since emptying it would destroy the input, and an output that another run
// holds locked.
int CreateForWriting(TextFile& file, Text name);
// Writes out the rest of an output, syncs a regular file to disk
// (fdatasync) and checks its name (kOutputLost when the name no longer leads
// to it). Closing an input warns of what its lines held: LF bytes (which
// follow no CR, so end no line), lines cut to the capacity they were read
// with, and a line count that differs from the one counted before the pass.
int CloseFile(TextFile& file);
// Notes the warnings of what an input's lines held so far (the LF bytes and
// the lines cut, as CloseFile does), for a run that ends with it still open.
void NoteWhatWasRead(const TextFile& file);

int AtEndOfFile(TextFile& file, bool& at_end);
// The ways a line is read. Each makes the reads of the line at a time
// calls, ReadBytes (the line's first bytes, up to its CR) and then
// SkipToNextLine (the rest of it, its CR and an LF right after the CR), and
// nothing else, so that every read and every failure comes where those make
// it.

// Reads the rest of the current line, at most capacity bytes, into dest.
int ReadBytes(TextFile& file, unsigned char* dest, int capacity, int& length);
template <int C>
int ReadString(TextFile& file, BoundedString<C>& dest) {
  unsigned char bytes[C];
  int length = 0;
  int error = ReadBytes(file, bytes, C, length);
  dest = Text(bytes, length);
  return error;
}
int SkipToNextLine(TextFile& file);

// ReadBytes and SkipToNextLine in one call: the line's first capacity bytes
// go straight into dest. When a read fails, in_rest tells whether it came
// while passing over the rest of the line and its end (where SkipToNextLine
// would have met it). The lines it reads are tallied for the warnings of
// CloseFile.
int ReadLine(TextFile& file, unsigned char* dest, int capacity, int& length, bool& in_rest);
template <int C>
int ReadLine(TextFile& file, BoundedString<C>& dest, bool& in_rest) {
  int length = 0;
  int error = ReadLine(file, dest.mutable_data(), C, length, in_rest);
  dest.SetLength(length);
  return error;
}

// AtEndOfFile and then ReadLine of 255 bytes, for a pass that wants to know
// where each line holds one of a few bytes (macfix's rewriting looks for its
// placeholders'). From WatchBytes on (until the file is opened again), each
// block is classified once as it comes in; a line that lies whole in the
// buffer, with the byte after its CR, is handed out where it stands (valid
// until the next read of the file), any other is read into spare. The same
// reads, failures and tallies as those two calls; failed_at tells which of
// their steps a failed read came in.
void WatchBytes(TextFile& file, const ByteSet& bytes);
struct WatchedLine {
  enum class Step : unsigned char {
    kAtEnd,  // the end-of-file test at the start of the line
    kBytes,  // reading the line's first 255 bytes
    kRest,   // passing over the rest of the line and its end
  };
  bool at_end = false;  // no line: the file has ended
  Text bytes;
  LineMask watched;  // bit i: bytes holds a watched byte at 0-based i
  Step failed_at = Step::kAtEnd;
};
int ReadWatchedLine(TextFile& file, String255& spare, WatchedLine& line);

// ReadWatchedLine in two parts: a line that lies whole in the buffer, with
// the byte after its CR (at most 127 bytes, never cut), is taken at once;
// ReadWatchedLineOn does the rest (the end-of-file test's read, a line that
// goes on past the buffer, a file not open for it).
inline bool ReadWholeWatchedLine(TextFile& file, WatchedLine& line) {
  const int from = file.position;
  if (file.mode != TextFile::Mode::kReading || !file.watching || from >= file.count) return false;
  const int cr = NextBit(file.classes.first, from);
  if (cr < 0 || cr + 1 >= file.count) return false;
  file.position = cr + 1 + (file.buffer[cr + 1] == kLF ? 1 : 0);
  if (!file.lf_in_line && AnyBit(file.classes.second, from, cr)) file.lf_in_line = true;
  ++file.lines_read;
  file.line_ended_at_cr = true;
  line.at_end = false;
  line.bytes = Text(file.buffer + from, cr - from);
  line.watched = LineMask();
  AddToLine(line.watched, file.classes.set, from, cr - from, 0);
  return true;
}
int ReadWatchedLineOn(TextFile& file, String255& spare, WatchedLine& line);
inline int ReadWatchedLine(TextFile& file, String255& spare, WatchedLine& line) {
  return ReadWholeWatchedLine(file, line) ? 0 : ReadWatchedLineOn(file, spare, line);
}

// Passes over lines and adds them to lines until the end of the file or
// until lines reaches limit, making exactly the reads that AtEndOfFile and
// SkipToNextLine would make line by line. Stops at limit before looking
// past the last line counted. When a read fails, within_line is false if it
// came at the start of a line (where AtEndOfFile would have met it). What
// the lines counted hold is tallied as ReadLine of capacity bytes tallies it
// (an LF that follows no CR, the lines longer than capacity), so that a run
// ending within the count warns of it; a capacity of 0 tallies nothing.
int CountLines(TextFile& file, std::int64_t limit, std::int64_t& lines, bool& within_line,
               int capacity = 0);

int WriteString(TextFile& file, Text text);
int EndLine(TextFile& file);
// WriteString and EndLine in one call, with the same block writes; when one
// fails, in_line_end tells whether it came while writing the line end.
int WriteLine(TextFile& file, Text text, bool& in_line_end);

}  // namespace zymro
