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
// go straight into dest. The same reads happen, in the same order; when one
// fails, in_rest tells whether it came while passing over the rest of the
// line and its end (where SkipToNextLine would have met it). The lines it
// reads are tallied for the warnings of CloseFile.
int ReadLine(TextFile& file, unsigned char* dest, int capacity, int& length, bool& in_rest);
template <int C>
int ReadLine(TextFile& file, BoundedString<C>& dest, bool& in_rest) {
  int length = 0;
  int error = ReadLine(file, dest.mutable_data(), C, length, in_rest);
  dest.SetLength(length);
  return error;
}

// Passes over lines and adds them to lines until the end of the file or
// until lines reaches limit, making exactly the reads that AtEndOfFile and
// SkipToNextLine would make line by line. Stops at limit before looking
// past the last line counted. When a read fails, within_line is false if it
// came at the start of a line (where AtEndOfFile would have met it).
int CountLines(TextFile& file, std::int64_t limit, std::int64_t& lines, bool& within_line);

// ---- For a pass that takes the buffer's bytes itself ----------------------
// (macfix's rewriting pass), making the reads and the tallies that ReadLine
// would make.

// Reads the next block of an input whose buffer is used up, as AtEndOfFile
// would at that point; at_end at a Ctrl-Z or the physical end, where nothing
// more is read.
int NextBlock(TextFile& file, bool& at_end);

// Tallies a line the pass took from the buffers itself, as ReadLine tallies
// it, in the two steps between which ReadLine's reading of it may fail:
// TallyTakenBytes once the line's bytes are all taken (lf: an LF among
// them, which follows no CR), TallyTakenEnd once its end is passed (at_cr:
// it ended at a CR, not at the file's end). No byte of such a line is cut.
inline void TallyTakenBytes(TextFile& file, bool lf) {
  if (lf) file.lf_in_line = true;
}
inline void TallyTakenEnd(TextFile& file, bool at_cr) {
  ++file.lines_read;
  if (at_cr) file.line_ended_at_cr = true;
}

// ReadLine for a line whose first `taken` bytes the pass has put in dest
// itself, none of them tallied: reads on from the position, to capacity
// bytes in all, passes over the rest and the line's end, and tallies the
// whole line (length bytes in dest) as ReadLine would.
int ReadLineOn(TextFile& file, unsigned char* dest, int taken, int capacity, int& length,
               bool& in_rest);

int WriteString(TextFile& file, Text text);
int EndLine(TextFile& file);
// WriteString and EndLine in one call, with the same block writes; when one
// fails, in_line_end tells whether it came while writing the line end.
int WriteLine(TextFile& file, Text text, bool& in_line_end);

}  // namespace zymro
