// DOS text files read and written a line at a time through a 128-byte buffer.
//
// Reading: a line ends at CR, and an LF right after the CR is passed over; an
// LF anywhere else is an ordinary byte. A Ctrl-Z (26) byte or the physical end
// ends the file, and nothing after a Ctrl-Z is ever read.
// Writing: the bytes go out in whole 128-byte blocks; CloseFile writes the rest.
//
// Every operation returns an error number, 0 for success. Host errors map to
// the DOS numbers as follows (see ErrorNumberFor):
//   2   open for reading: no such file
//   3   a directory in the name is missing, or the name cannot be resolved
//       (ENOTDIR, ENAMETOOLONG, ELOOP)
//   4   too many open files (EMFILE, ENFILE)
//   5   access denied (EACCES, EPERM), a directory where a file should be
//       (EISDIR), a file busy (ETXTBSY)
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

#include <sys/types.h>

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
  unsigned char buffer[kBufferSize] = {};
};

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

int WriteString(TextFile& file, Text text);
int EndLine(TextFile& file);

// What a host errno means as an error number, for each kind of operation.
enum class FileOperation { kOpenForReading, kCreateForWriting, kRead, kWrite, kClose };
int ErrorNumberFor(FileOperation operation, int host_errno);

// The system calls the files are reached through; tests swap them to fail a
// chosen call. Null restores the real ones.
struct FileCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buffer, size_t count);
  ssize_t (*write)(int fd, const void* buffer, size_t count);
  int (*close)(int fd);
};
void SetFileCalls(const FileCalls* calls);

}  // namespace zymro
