#include "files/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/control_codes.h"
#include "files/dos_name.h"
#include "files/open_inputs.h"
#include "run/run_notes.h"

namespace zymro {
namespace {

constexpr unsigned char kCtrlZ = kSub;  // ends the data of a DOS text file
constexpr int kAtEnd = -1;

// Turns a name into a C string for the system calls.
void CName(const TextFile& file, char (&out)[80]) {
  std::memcpy(out, file.name.data(), static_cast<std::size_t>(file.name.length()));
  out[file.name.length()] = 0;
}

// Notes the host's words for the failure and returns its error number.
int Fail(const TextFile& file, FileOperation operation, int host_errno) {
  NoteFailure(file.name, Text(std::strerror(host_errno)));
  return ErrorNumberFor(operation, host_errno);
}

// Writes the buffered bytes as one block.
int FlushBlock(TextFile& file) {
  if (file.position == 0) return 0;
  ssize_t n;
  do {
    n = Calls().write(file.handle, file.buffer, static_cast<std::size_t>(file.position));
  } while (n < 0 && TryAgain());
  const int wanted = file.position;
  file.position = 0;  // the block is gone either way; the run ends on a failure
  if (n < 0) return Fail(file, FileOperation::kWrite, errno);
  if (n < wanted) {
    NoteFailure(file.name, Text(std::strerror(ENOSPC)));
    return kDiskFull;
  }
  return 0;
}

// Reads the next block into the buffer, which has been used up. The data
// stops at the first Ctrl-Z, which is looked for once per block; after it
// nothing more is read.
int FillBuffer(TextFile& file) {
  ssize_t n;
  do {
    n = Calls().read(file.handle, file.buffer, TextFile::kBufferSize);
  } while (n < 0 && TryAgain());
  if (n < 0) return Fail(file, FileOperation::kRead, errno);
  file.position = 0;
  file.count = static_cast<int>(n);
  if (n == 0) file.physical_end = true;
  if (const void* end = std::memchr(file.buffer, kCtrlZ, static_cast<std::size_t>(n))) {
    file.count = static_cast<int>(static_cast<const unsigned char*>(end) - file.buffer);
    file.ctrl_z_found = true;
  }
  if (!file.holds_cr) {
    const std::size_t count = static_cast<std::size_t>(file.count);
    file.holds_cr = std::memchr(file.buffer, kCR, count) != nullptr;
    if (!file.holds_lf) file.holds_lf = std::memchr(file.buffer, kLF, count) != nullptr;
  }
  CheckBreak();
  return 0;
}

// Makes sure the buffer holds a byte to take; false at Ctrl-Z or the physical
// end, or when a read failed (error set).
inline bool HaveByte(TextFile& file, int& error) {
  if (file.position < file.count) return true;
  if (file.physical_end || file.ctrl_z_found) return false;
  error = FillBuffer(file);
  return error == 0 && file.position < file.count;
}

// The next byte without taking it, kAtEnd at Ctrl-Z or the physical end, or
// an error number through error.
int Peek(TextFile& file, int& error) {
  error = 0;
  if (file.mode != TextFile::Mode::kReading) {
    error = kFileNotOpenForInput;
    return kAtEnd;
  }
  if (!HaveByte(file, error)) return kAtEnd;
  return file.buffer[file.position];
}

// Passes over an LF right after a CR.
int PassLineFeed(TextFile& file) {
  int error = 0;
  if (HaveByte(file, error) && file.buffer[file.position] == kLF) ++file.position;
  return error;
}

// Passes over the rest of the current line, its CR and an LF right after it.
int SkipRest(TextFile& file) {
  int error = 0;
  for (;;) {
    if (!HaveByte(file, error)) return error;
    const unsigned char* from = file.buffer + file.position;
    const void* cr = std::memchr(from, kCR, static_cast<std::size_t>(file.count - file.position));
    if (cr != nullptr) {
      file.position = static_cast<int>(static_cast<const unsigned char*>(cr) - file.buffer) + 1;
      break;
    }
    file.position = file.count;
  }
  return PassLineFeed(file);
}

// The warnings a closed or reopened input calls for: one read to its end
// that holds LF bytes and no CR, which reads as a single DOS line.
void NoteWhatTheInputHeld(const TextFile& file) {
  const bool read_to_end = file.physical_end || file.ctrl_z_found;
  if (read_to_end && file.holds_lf && !file.holds_cr)
    NoteWarning(file.name, Text("no CR line ends; read as one DOS line (convert it with unix2dos)"));
}

int OpenHandle(const char* path, int flags) {
  // An open may block (a FIFO): a break pressed just before it is acted on
  // here, since its signal has already come and gone.
  CheckBreak();
  int fd;
  do {
    fd = Calls().open(path, flags, 0666);
  } while (fd < 0 && TryAgain());
  return fd;
}

// Ends an open that failed after the handle was opened.
int FailOpen(TextFile& file, int fd, FileOperation operation, int host_errno) {
  Calls().close(fd);
  return Fail(file, operation, host_errno);
}

bool Known(dev_t device, ino_t inode) { return device != 0 || inode != 0; }

// Opens an input's handle; a missing name is looked for in any letter case.
// Returns the handle, or -1 with the error number in error.
int OpenInputHandle(TextFile& file, int flags, int& error) {
  char path[80];
  CName(file, path);
  int fd = OpenHandle(path, flags);
  if (fd < 0 && errno == ENOENT) {
    const CaseVariants variants = FindCaseVariants(path);
    if (variants.count > 1) {
      NoteFailure(file.name,
                  Text("several names differ from it only in letter case: ") + variants.listed);
      error = kFileNotFound;
      return -1;
    }
    if (variants.count == 1)
      fd = OpenHandle(variants.first, flags);
    else
      errno = ENOENT;  // the search may have left another errno
  }
  if (fd < 0) {
    int host_errno = errno;
    if (host_errno == ENOENT && DirectoryPartMissing(path)) host_errno = ENOTDIR;
    error = Fail(file, FileOperation::kOpenForReading, host_errno);
  }
  return fd;
}

int OpenOutputHandle(TextFile& file, int flags, int& error) {
  char path[80];
  CName(file, path);
  const int fd = OpenHandle(path, flags);
  if (fd < 0) error = Fail(file, FileOperation::kCreateForWriting, errno);
  return fd;
}

// Empties an opened output once it is known to be no open input and once
// this run holds its lock; closes the handle when it refuses or fails.
int PrepareOutput(TextFile& file, int fd, const struct stat& info) {
  Text input_name;
  if (S_ISREG(info.st_mode) && FindOpenInput(info.st_dev, info.st_ino, input_name)) {
    Calls().close(fd);
    NoteFailure(file.name, Text("is the same file as ") + input_name);
    return kAccessDenied;
  }
  // Another run writing the same output holds its lock. A file system
  // without record locks (ENOLCK, EINVAL) leaves the run unlocked.
  struct flock region = {};
  region.l_type = F_WRLCK;
  region.l_whence = SEEK_SET;
  int locked;
  do {
    locked = Calls().lock(fd, F_SETLK, &region);
  } while (locked != 0 && TryAgain());
  if (locked != 0 && (errno == EACCES || errno == EAGAIN)) {
    Calls().close(fd);
    NoteFailure(file.name, Text("in use by another run"));
    return kAccessDenied;
  }
  if (S_ISREG(info.st_mode) && Calls().ftruncate(fd, 0) != 0)
    return FailOpen(file, fd, FileOperation::kCreateForWriting, errno);
  return 0;
}

// The file's state once its handle is open: nothing buffered, nothing read.
void StartOn(TextFile& file, int fd, const struct stat& info, TextFile::Mode mode) {
  file.device = info.st_dev;
  file.inode = info.st_ino;
  file.handle = fd;
  file.mode = mode;
  file.position = 0;
  file.count = 0;
  file.physical_end = false;
  file.ctrl_z_found = false;
  file.holds_cr = false;
  file.holds_lf = false;
}

int Open(TextFile& file, Text name, TextFile::Mode mode) {
  const bool reading = mode == TextFile::Mode::kReading;
  // A reopened input is the same name; the file it leads to may have changed.
  const bool reopening = reading && file.mode == TextFile::Mode::kReading && file.name == name &&
                         Known(file.device, file.inode);
  const dev_t counted_device = file.device;
  const ino_t counted_inode = file.inode;
  int close_error = 0;
  if (file.mode != TextFile::Mode::kClosed) close_error = CloseFile(file);
  file.name = name;
  file.device = 0;
  file.inode = 0;
  const FileOperation operation =
      reading ? FileOperation::kOpenForReading : FileOperation::kCreateForWriting;
  // An output is opened without O_TRUNC: PrepareOutput empties it once it
  // may.
  const int flags = O_CLOEXEC | O_NOCTTY | (reading ? O_RDONLY : O_WRONLY | O_CREAT);
  int error = 0;
  const int fd = reading ? OpenInputHandle(file, flags, error) : OpenOutputHandle(file, flags, error);
  if (fd < 0) return error;
  struct stat info;
  if (Calls().fstat(fd, &info) != 0) return FailOpen(file, fd, operation, errno);
  if (reading && S_ISDIR(info.st_mode)) {
    // Linux opens a directory for reading; it is no text file.
    return FailOpen(file, fd, operation, EISDIR);
  }
  if (!reading) {
    error = PrepareOutput(file, fd, info);
    if (error != 0) return error;
  }
  if (reading) NoteOpenInput(&file, info.st_dev, info.st_ino, file.name);
  if (reopening && Known(info.st_dev, info.st_ino) &&
      (info.st_dev != counted_device || info.st_ino != counted_inode))
    NoteWarning(file.name, Text("replaced during the run; the output was made from the new file"));
  StartOn(file, fd, info, mode);
  return close_error;
}

}  // namespace

int OpenForReading(TextFile& file, Text name) { return Open(file, name, TextFile::Mode::kReading); }

int CreateForWriting(TextFile& file, Text name) {
  return Open(file, name, TextFile::Mode::kWriting);
}

namespace {

// True when the name still leads to the file written and the file still
// has a name; a stat that fails for another reason is an error of the close.
int CheckOutputName(TextFile& file) {
  char path[80];
  CName(file, path);
  struct stat info;
  if (Calls().stat(path, &info) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return Fail(file, FileOperation::kClose, errno);
  } else if (info.st_dev == file.device && info.st_ino == file.inode && info.st_nlink > 0) {
    return 0;
  }
  NoteFailure(file.name, Text("removed or renamed during the run; the output is lost"));
  return kOutputLost;
}

}  // namespace

int CloseFile(TextFile& file) {
  if (file.mode == TextFile::Mode::kClosed) return kFileNotOpen;
  ForgetOpenInput(&file);
  const bool writing = file.mode == TextFile::Mode::kWriting;
  int error = 0;
  if (writing) error = FlushBlock(file);
  if (!writing) NoteWhatTheInputHeld(file);
  // The lock goes with the handle, so the name is checked while it is held.
  if (writing && error == 0 && Known(file.device, file.inode)) error = CheckOutputName(file);
  file.mode = TextFile::Mode::kClosed;
  int fd = file.handle;
  file.handle = -1;
  file.position = 0;
  file.count = 0;
  // A close interrupted by a signal has still released the handle on Linux.
  if (Calls().close(fd) != 0 && errno != EINTR && error == 0)
    error = Fail(file, FileOperation::kClose, errno);
  return error;
}

int AtEndOfFile(TextFile& file, bool& at_end) {
  int error;
  at_end = Peek(file, error) == kAtEnd;
  return error;
}

int ReadBytes(TextFile& file, unsigned char* dest, int capacity, int& length) {
  length = 0;
  if (file.mode != TextFile::Mode::kReading) return kFileNotOpenForInput;
  int error = 0;
  while (length < capacity) {
    if (!HaveByte(file, error)) return error;
    // Take the run of bytes up to a CR that the buffer holds in one go.
    const unsigned char* from = file.buffer + file.position;
    int run = file.count - file.position;
    if (run > capacity - length) run = capacity - length;
    const void* cr = std::memchr(from, kCR, static_cast<std::size_t>(run));
    const int n =
        cr == nullptr ? run : static_cast<int>(static_cast<const unsigned char*>(cr) - from);
    std::memcpy(dest + length, from, static_cast<std::size_t>(n));
    length += n;
    file.position += n;
    if (cr != nullptr) break;  // a CR ends the line
  }
  return 0;
}

int SkipToNextLine(TextFile& file) {
  if (file.mode != TextFile::Mode::kReading) return kFileNotOpenForInput;
  return SkipRest(file);
}

int ReadLine(TextFile& file, unsigned char* dest, int capacity, int& length, bool& in_rest) {
  in_rest = false;
  if (file.mode == TextFile::Mode::kReading && file.position < file.count) {
    // The common case: the line, its CR and the byte after it are buffered.
    const unsigned char* from = file.buffer + file.position;
    const int run = file.count - file.position;
    const void* cr = std::memchr(from, kCR, static_cast<std::size_t>(run < capacity ? run : capacity));
    const int n = cr == nullptr ? run : static_cast<int>(static_cast<const unsigned char*>(cr) - from);
    if (cr != nullptr && n + 1 < run) {
      std::memcpy(dest, from, static_cast<std::size_t>(n));
      length = n;
      file.position += n + 1;
      if (file.buffer[file.position] == kLF) ++file.position;
      return 0;
    }
  }
  int error = ReadBytes(file, dest, capacity, length);
  if (error != 0) return error;
  in_rest = true;
  return SkipRest(file);
}

int CountLines(TextFile& file, std::int64_t limit, std::int64_t& lines, bool& within_line) {
  within_line = false;
  if (file.mode != TextFile::Mode::kReading) return kFileNotOpenForInput;
  int error = 0;
  while (lines < limit) {
    // The start of a line: a line is there when a byte is.
    within_line = false;
    if (!HaveByte(file, error)) return error;
    ++lines;
    within_line = true;
    // The lines that start within the buffer are passed over here, a
    // search for the CR each; a line that goes on in the next block is
    // finished by the calls that read it.
    for (;;) {
      const unsigned char* from = file.buffer + file.position;
      const void* cr =
          std::memchr(from, kCR, static_cast<std::size_t>(file.count - file.position));
      if (cr == nullptr) {
        file.position = file.count;
        error = SkipRest(file);
        if (error != 0) return error;
        break;
      }
      file.position = static_cast<int>(static_cast<const unsigned char*>(cr) - file.buffer) + 1;
      if (file.position == file.count) {
        error = PassLineFeed(file);  // whether an LF follows is in the next block
        if (error != 0) return error;
        break;
      }
      if (file.buffer[file.position] == kLF && ++file.position == file.count) break;
      if (lines >= limit) break;
      ++lines;
    }
  }
  return 0;
}

int WriteString(TextFile& file, Text text) {
  if (file.mode != TextFile::Mode::kWriting) return kFileNotOpenForOutput;
  const unsigned char* from = text.data();
  int left = text.length();
  while (left > 0) {
    int n = TextFile::kBufferSize - file.position;
    if (n > left) n = left;
    std::memcpy(file.buffer + file.position, from, static_cast<std::size_t>(n));
    file.position += n;
    from += n;
    left -= n;
    if (file.position == TextFile::kBufferSize) {
      int error = FlushBlock(file);
      if (error != 0) return error;
    }
  }
  return 0;
}

int EndLine(TextFile& file) {
  static const unsigned char kLineEnd[] = {kCR, kLF};
  return WriteString(file, Text(kLineEnd, 2));
}

int WriteLine(TextFile& file, Text text, bool& in_line_end) {
  in_line_end = false;
  if (file.mode != TextFile::Mode::kWriting) return kFileNotOpenForOutput;
  const int length = text.length();
  if (file.position + length + 2 < TextFile::kBufferSize) {
    // The common case: the line and its end fit in the block with room left.
    unsigned char* to = file.buffer + file.position;
    std::memcpy(to, text.data(), static_cast<std::size_t>(length));
    to[length] = kCR;
    to[length + 1] = kLF;
    file.position += length + 2;
    return 0;
  }
  int error = WriteString(file, text);
  if (error != 0) return error;
  in_line_end = true;
  return EndLine(file);
}

}  // namespace zymro
