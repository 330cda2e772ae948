#include "shared/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shared/run_end.h"

namespace zymro {
namespace {

constexpr unsigned char kCtrlZ = 26;
constexpr unsigned char kCR = 13;
constexpr unsigned char kLF = 10;
constexpr int kAtEnd = -1;

int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t RealRead(int fd, void* buffer, size_t count) { return ::read(fd, buffer, count); }
ssize_t RealWrite(int fd, const void* buffer, size_t count) { return ::write(fd, buffer, count); }
int RealClose(int fd) { return ::close(fd); }
int RealFstat(int fd, struct stat* info) { return ::fstat(fd, info); }
int RealStat(const char* path, struct stat* info) { return ::stat(path, info); }
int RealLock(int fd, int command, struct flock* region) { return ::fcntl(fd, command, region); }
// The fstat of calls given without one: a made-up handle is a file of
// unknown kind and identity, which is neither checked nor emptied.
int UnknownFile(int fd, struct stat* info) {
  if (::fstat(fd, info) == 0) return 0;
  *info = {};
  return 0;
}
int NoLock(int, int, struct flock*) { return 0; }

const FileCalls kRealCalls = {RealOpen, RealRead,  RealWrite, RealClose,
                              RealFstat, RealStat, RealLock};
FileCalls g_active_calls = kRealCalls;
const FileCalls* const g_calls = &g_active_calls;

void (*g_break_check)() = nullptr;

void CheckBreak() {
  if (g_break_check != nullptr) g_break_check();
}

// True when the failed call was interrupted by a signal and is to be tried
// again: the break check has returned, so the signal was not the break key.
bool TryAgain() {
  if (errno != EINTR) return false;
  CheckBreak();
  errno = EINTR;
  return true;
}

// The files open for reading, so that none of them is emptied for writing.
// Each is kept by its identity and name; the owner only tells whose it is.
struct OpenInput {
  const TextFile* owner = nullptr;
  dev_t device = 0;
  ino_t inode = 0;
  BoundedString<79> name;
};
OpenInput g_inputs[8];

void ForgetInput(const TextFile* file) {
  for (OpenInput& input : g_inputs)
    if (input.owner == file) input.owner = nullptr;
}

bool Known(const struct stat& info) { return info.st_dev != 0 || info.st_ino != 0; }

void NoteInput(const TextFile* file, const struct stat& info) {
  ForgetInput(file);
  if (!Known(info)) return;
  for (OpenInput& input : g_inputs) {
    if (input.owner == nullptr) {
      input = OpenInput{file, info.st_dev, info.st_ino, file->name};
      return;
    }
  }
}

// The open input that the file with this identity is, or null.
const OpenInput* InputWithIdentity(const struct stat& info) {
  if (!Known(info)) return nullptr;
  for (const OpenInput& input : g_inputs)
    if (input.owner != nullptr && input.device == info.st_dev && input.inode == info.st_ino)
      return &input;
  return nullptr;
}

// Turns a name into a C string for the system calls.
void CName(const TextFile& file, char (&out)[80]) {
  std::memcpy(out, file.name.data(), static_cast<std::size_t>(file.name.length()));
  out[file.name.length()] = 0;
}

int Fail(const TextFile& file, FileOperation operation, int host_errno) {
  NoteFailure(file.name, Text(std::strerror(host_errno)));
  return ErrorNumberFor(operation, host_errno);
}

// True when the name has a directory part that does not exist.
bool DirectoryMissing(const TextFile& file) {
  char path[80];
  CName(file, path);
  char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return false;
  if (slash == path) return false;  // the root always exists
  *slash = 0;
  struct stat info;
  return ::stat(path, &info) != 0 || !S_ISDIR(info.st_mode);
}

// Writes the buffered bytes as one block.
int FlushBlock(TextFile& file) {
  if (file.position == 0) return 0;
  ssize_t n;
  do {
    n = g_calls->write(file.handle, file.buffer, static_cast<std::size_t>(file.position));
  } while (n < 0 && TryAgain());
  const int wanted = file.position;
  file.position = 0;  // the block is gone either way; the run ends on a failure
  if (n < 0) return Fail(file, FileOperation::kWrite, errno);
  if (n < wanted) {
    NoteFailure(file.name, Text(std::strerror(ENOSPC)));
    return 101;
  }
  return 0;
}

// Reads the next block into the buffer, which has been used up. The data
// stops at the first Ctrl-Z, which is looked for once per block; after it
// nothing more is read.
int FillBuffer(TextFile& file) {
  ssize_t n;
  do {
    n = g_calls->read(file.handle, file.buffer, TextFile::kBufferSize);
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
    error = 104;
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

bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; ++a, ++b) {
    char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 32) : *a;
    char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

// Files copied from DOS often arrive as zymro.mac or Zymro.Mac. When the
// plain name is missing, looks in the current directory for the one name
// that differs from it only in letter case and puts it into path. Returns
// the number of such names (0, 1, or 2 for "two or more"); with two or more
// the reason lists them. Reads the directory with getdents64 into a buffer
// on the stack, since opendir would allocate.
int FindCaseVariant(const TextFile& file, char (&path)[80]) {
  if (std::strchr(path, '/') != nullptr) return 0;
  int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 0;
  BoundedString<255> candidates;
  char found[80] = {};
  int count = 0;
  alignas(8) char entries[4096];
  for (;;) {
    long n = ::syscall(SYS_getdents64, dir, entries, sizeof entries);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      // struct linux_dirent64: inode (8), offset (8), length (2), type (1), name.
      unsigned short length;
      std::memcpy(&length, entries + at + 16, sizeof length);
      const char* entry_name = entries + at + 19;
      // The exact name was just found missing; only other spellings count.
      if (SameIgnoringCase(entry_name, path) && std::strcmp(entry_name, path) != 0 &&
          std::strlen(entry_name) < sizeof found) {
        if (count == 0) std::strcpy(found, entry_name);
        if (count > 0) candidates.Append(Text(", "));
        candidates.Append(Text(entry_name));
        ++count;
      }
      at += length;
    }
  }
  ::close(dir);
  if (count == 1) std::strcpy(path, found);
  if (count > 1) {
    String255 cause = Text("several names differ from it only in letter case: ") + candidates;
    NoteFailure(file.name, cause);
  }
  return count > 1 ? 2 : count;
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
    fd = g_calls->open(path, flags, 0666);
  } while (fd < 0 && TryAgain());
  return fd;
}

// Ends an open that failed after the handle was opened.
int FailOpen(TextFile& file, int fd, FileOperation operation, int host_errno) {
  g_calls->close(fd);
  return Fail(file, operation, host_errno);
}

int Open(TextFile& file, Text name, TextFile::Mode mode) {
  const bool reading = mode == TextFile::Mode::kReading;
  // A reopened input is the same name; the file it leads to may have changed.
  const bool reopening = reading && file.mode == TextFile::Mode::kReading && file.name == name &&
                         (file.device != 0 || file.inode != 0);
  const dev_t counted_device = file.device;
  const ino_t counted_inode = file.inode;
  int close_error = 0;
  if (file.mode != TextFile::Mode::kClosed) close_error = CloseFile(file);
  file.name = name;
  file.device = 0;
  file.inode = 0;
  char path[80];
  CName(file, path);
  const FileOperation operation =
      reading ? FileOperation::kOpenForReading : FileOperation::kCreateForWriting;
  // A file to write is emptied only once it is known to be no input and
  // once this run holds its lock.
  int flags = O_CLOEXEC | O_NOCTTY | (reading ? O_RDONLY : O_WRONLY | O_CREAT);
  int fd = OpenHandle(path, flags);
  if (fd < 0 && errno == ENOENT && reading) {
    int variants = FindCaseVariant(file, path);
    if (variants > 1) return 2;
    if (variants == 1)
      fd = OpenHandle(path, flags);
    else
      errno = ENOENT;  // the search may have left another errno
  }
  if (fd < 0) {
    int host_errno = errno;
    if (host_errno == ENOENT && reading && DirectoryMissing(file)) host_errno = ENOTDIR;
    return Fail(file, operation, host_errno);
  }
  struct stat info;
  if (g_calls->fstat(fd, &info) != 0) return FailOpen(file, fd, operation, errno);
  if (reading && S_ISDIR(info.st_mode)) {
    // Linux opens a directory for reading; it is no text file.
    return FailOpen(file, fd, operation, EISDIR);
  }
  if (!reading) {
    if (S_ISREG(info.st_mode)) {
      if (const OpenInput* input = InputWithIdentity(info)) {
        g_calls->close(fd);
        NoteFailure(file.name, Text("is the same file as ") + input->name);
        return 5;
      }
    }
    // Another run writing the same output holds its lock. A file system
    // without record locks (ENOLCK, EINVAL) leaves the run unlocked.
    struct flock region = {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    int locked;
    do {
      locked = g_calls->lock(fd, F_SETLK, &region);
    } while (locked != 0 && TryAgain());
    if (locked != 0 && (errno == EACCES || errno == EAGAIN)) {
      g_calls->close(fd);
      NoteFailure(file.name, Text("in use by another run"));
      return 5;
    }
    if (S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0)
      return FailOpen(file, fd, operation, errno);
  }
  if (reading) NoteInput(&file, info);
  if (reopening && Known(info) && (info.st_dev != counted_device || info.st_ino != counted_inode))
    NoteWarning(file.name, Text("replaced during the run; the output was made from the new file"));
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
  return close_error;
}

}  // namespace

void SetFileCalls(const FileCalls* calls) {
  g_active_calls = calls != nullptr ? *calls : kRealCalls;
  if (g_active_calls.open == nullptr) g_active_calls.open = RealOpen;
  if (g_active_calls.read == nullptr) g_active_calls.read = RealRead;
  if (g_active_calls.write == nullptr) g_active_calls.write = RealWrite;
  if (g_active_calls.close == nullptr) g_active_calls.close = RealClose;
  if (g_active_calls.fstat == nullptr) g_active_calls.fstat = UnknownFile;
  if (g_active_calls.stat == nullptr) g_active_calls.stat = RealStat;
  if (g_active_calls.lock == nullptr) g_active_calls.lock = NoLock;
}

void SetBreakCheck(void (*check)()) { g_break_check = check; }

int ErrorNumberFor(FileOperation operation, int host_errno) {
  switch (host_errno) {
    case ENOENT:
      return operation == FileOperation::kOpenForReading ? 2 : 3;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return 5;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 101;
    case EROFS:
      return 150;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return 152;
    case EIO:
      return operation == FileOperation::kRead ? 161 : 160;
    default:
      return 162;
  }
}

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
  if (g_calls->stat(path, &info) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return Fail(file, FileOperation::kClose, errno);
  } else if (info.st_dev == file.device && info.st_ino == file.inode && info.st_nlink > 0) {
    return 0;
  }
  NoteFailure(file.name, Text("removed or renamed during the run; the output is lost"));
  return kOutputLost;
}

}  // namespace

int CloseFile(TextFile& file) {
  if (file.mode == TextFile::Mode::kClosed) return 103;
  ForgetInput(&file);
  const bool writing = file.mode == TextFile::Mode::kWriting;
  int error = 0;
  if (writing) error = FlushBlock(file);
  if (!writing) NoteWhatTheInputHeld(file);
  // The lock goes with the handle, so the name is checked while it is held.
  if (writing && error == 0 && (file.device != 0 || file.inode != 0)) error = CheckOutputName(file);
  file.mode = TextFile::Mode::kClosed;
  int fd = file.handle;
  file.handle = -1;
  file.position = 0;
  file.count = 0;
  // A close interrupted by a signal has still released the handle on Linux.
  if (g_calls->close(fd) != 0 && errno != EINTR && error == 0)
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
  if (file.mode != TextFile::Mode::kReading) return 104;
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
  if (file.mode != TextFile::Mode::kReading) return 104;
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
  if (file.mode != TextFile::Mode::kReading) return 104;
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
  if (file.mode != TextFile::Mode::kWriting) return 105;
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
  if (file.mode != TextFile::Mode::kWriting) return 105;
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
