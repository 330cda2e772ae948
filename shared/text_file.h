// DOS text files read and written a line at a time through a 128-byte buffer.
//
// Reading: a line ends at CR, and an LF right after the CR is passed over; an
// LF anywhere else is an ordinary byte. A Ctrl-Z (26) byte or the physical end
// ends the file, and nothing after a Ctrl-Z is ever read.
// Writing: the bytes go out in whole 128-byte blocks; CloseFile writes the rest.
// A file opened for writing is locked (an advisory record lock over the whole
// file, held by the process) before it is emptied
// and stays locked until it is closed, so that a second run in the same folder
// cannot empty it under the first; CloseFile checks that the name still leads
// to the file written.
//
// Every operation returns an error number, 0 for success. Host errors map to
// the DOS numbers as follows (see ErrorNumberFor):
//   2   open for reading: no such file
//   3   a directory in the name is missing, or the name cannot be resolved
//       (ENOTDIR, ENAMETOOLONG, ELOOP)
//   4   too many open files (EMFILE, ENFILE)
//   5   access denied (EACCES, EPERM), a directory where a file should be
//       (EISDIR), a file busy (ETXTBSY), an output locked by another run
//   101 disk full: ENOSPC, EDQUOT, EFBIG, or a block write that stored fewer
//       bytes than asked
//   103 close of a file that is not open
//   104 read from a file not open for reading
//   105 write to a file not open for writing
//   150 write-protected (EROFS)
//   152 drive not ready (ENXIO, ENODEV, ENOMEDIUM)
//   160 write fault (EIO on write or close)
//   161 read fault (EIO on read)
//   162 general failure (anything else)
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>

#include "shared/bounded_string.h"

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
  // What the bytes read so far hold, for the warning about Unix line ends.
  bool holds_cr = false;
  bool holds_lf = false;
  // The identity of the file opened (device 0 and inode 0 until known).
  dev_t device = 0;
  ino_t inode = 0;
  unsigned char buffer[kBufferSize] = {};
};

// Not a DOS error: CloseFile found that the output's name no longer leads to
// the file written (removed or renamed during the run). The run ends with
// exit code 1 and the reason, without a report line.
constexpr int kOutputLost = 1000;

int OpenForReading(TextFile& file, Text name);
// Refuses, with error 5, a name that leads to a file open for reading (a link
// to an input, say): emptying it would destroy the input.
int CreateForWriting(TextFile& file, Text name);
int CloseFile(TextFile& file);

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
// line and its end (where SkipToNextLine would have met it).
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

int WriteString(TextFile& file, Text text);
int EndLine(TextFile& file);
// WriteString and EndLine in one call, with the same block writes; when one
// fails, in_line_end tells whether it came while writing the line end.
int WriteLine(TextFile& file, Text text, bool& in_line_end);

// Called after every block read and whenever a call on a file was
// interrupted by a signal: the console's test for the break key, which ends
// the run when the key was pressed. An interrupted call is tried again only
// when the check returns. Null (the default) checks nothing.
void SetBreakCheck(void (*check)());

// What a host errno means as an error number, for each kind of operation.
enum class FileOperation { kOpenForReading, kCreateForWriting, kRead, kWrite, kClose };
int ErrorNumberFor(FileOperation operation, int host_errno);

// The system calls the files are reached through; tests swap them to fail a
// chosen call. Null restores the real ones.
// Of the calls given, open, read, write, close and stat left null are the
// real ones; an fstat left null is the real one except on a made-up handle
// (tests), which it reports as a file of unknown kind and identity, so that
// the checks that need them are passed over; a lock left null succeeds.
struct FileCalls {
  int (*open)(const char* path, int flags, mode_t mode) = nullptr;
  ssize_t (*read)(int fd, void* buffer, size_t count) = nullptr;
  ssize_t (*write)(int fd, const void* buffer, size_t count) = nullptr;
  int (*close)(int fd) = nullptr;
  int (*fstat)(int fd, struct stat* info) = nullptr;
  int (*stat)(const char* path, struct stat* info) = nullptr;
  // fcntl with a record-lock command (F_SETLK).
  int (*lock)(int fd, int command, struct flock* region) = nullptr;
};
void SetFileCalls(const FileCalls* calls);

}  // namespace zymro
