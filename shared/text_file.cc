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

const FileCalls kRealCalls = {RealOpen, RealRead, RealWrite, RealClose};
const FileCalls* g_calls = &kRealCalls;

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

void NoteInput(const TextFile* file, const struct stat& info) {
  ForgetInput(file);
  for (OpenInput& input : g_inputs) {
    if (input.owner == nullptr) {
      input = OpenInput{file, info.st_dev, info.st_ino, file->name};
      return;
    }
  }
}

// The open input that the file with this identity is, or null.
const OpenInput* InputWithIdentity(const struct stat& info) {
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
  } while (n < 0 && errno == EINTR);
  const int wanted = file.position;
  file.position = 0;  // the block is gone either way; the run ends on a failure
  if (n < 0) return Fail(file, FileOperation::kWrite, errno);
  if (n < wanted) {
    NoteFailure(file.name, Text(std::strerror(ENOSPC)));
    return 101;
  }
  return 0;
}

// The next byte without taking it, kAtEnd at Ctrl-Z or the physical end, or
// an error number through error.
int Peek(TextFile& file, int& error) {
  error = 0;
  if (file.mode != TextFile::Mode::kReading) {
    error = 104;
    return kAtEnd;
  }
  if (file.position >= file.count) {
    if (file.physical_end) return kAtEnd;
    ssize_t n;
    do {
      n = g_calls->read(file.handle, file.buffer, TextFile::kBufferSize);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      error = Fail(file, FileOperation::kRead, errno);
      return kAtEnd;
    }
    file.position = 0;
    file.count = static_cast<int>(n);
    if (n == 0) {
      file.physical_end = true;
      return kAtEnd;
    }
  }
  unsigned char byte = file.buffer[file.position];
  return byte == kCtrlZ ? kAtEnd : byte;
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

// How many of the bytes come before the first CR or Ctrl-Z.
int OrdinaryRun(const unsigned char* from, int run) {
  const void* cr = std::memchr(from, kCR, static_cast<std::size_t>(run));
  if (cr != nullptr) run = static_cast<int>(static_cast<const unsigned char*>(cr) - from);
  const void* end = std::memchr(from, kCtrlZ, static_cast<std::size_t>(run));
  if (end != nullptr) run = static_cast<int>(static_cast<const unsigned char*>(end) - from);
  return run;
}

int Open(TextFile& file, Text name, TextFile::Mode mode) {
  int close_error = 0;
  if (file.mode != TextFile::Mode::kClosed) close_error = CloseFile(file);
  file.name = name;
  char path[80];
  CName(file, path);
  const bool reading = mode == TextFile::Mode::kReading;
  const FileOperation operation =
      reading ? FileOperation::kOpenForReading : FileOperation::kCreateForWriting;
  // A file to write is emptied only once it is known to be no input.
  int flags = O_CLOEXEC | O_NOCTTY | (reading ? O_RDONLY : O_WRONLY | O_CREAT);
  int fd;
  do {
    fd = g_calls->open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ENOENT && reading) {
    int variants = FindCaseVariant(file, path);
    if (variants > 1) return 2;
    if (variants == 1) {
      do {
        fd = g_calls->open(path, flags, 0666);
      } while (fd < 0 && errno == EINTR);
    } else {
      errno = ENOENT;  // the search may have left another errno
    }
  }
  if (fd < 0) {
    int host_errno = errno;
    if (host_errno == ENOENT && reading && DirectoryMissing(file)) host_errno = ENOTDIR;
    return Fail(file, operation, host_errno);
  }
  struct stat info;
  const bool known = ::fstat(fd, &info) == 0;
  if (reading && known && S_ISDIR(info.st_mode)) {
    // Linux opens a directory for reading; it is no text file.
    g_calls->close(fd);
    return Fail(file, operation, EISDIR);
  }
  if (!reading && known && S_ISREG(info.st_mode)) {
    if (const OpenInput* input = InputWithIdentity(info)) {
      g_calls->close(fd);
      NoteFailure(file.name, Text("is the same file as ") + input->name);
      return 5;
    }
    if (::ftruncate(fd, 0) != 0) {
      int host_errno = errno;
      g_calls->close(fd);
      return Fail(file, operation, host_errno);
    }
  }
  if (reading && known) NoteInput(&file, info);
  file.handle = fd;
  file.mode = mode;
  file.position = 0;
  file.count = 0;
  file.physical_end = false;
  return close_error;
}

}  // namespace

void SetFileCalls(const FileCalls* calls) { g_calls = calls != nullptr ? calls : &kRealCalls; }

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

int CloseFile(TextFile& file) {
  if (file.mode == TextFile::Mode::kClosed) return 103;
  ForgetInput(&file);
  int error = 0;
  if (file.mode == TextFile::Mode::kWriting) error = FlushBlock(file);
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
  while (length < capacity) {
    int error;
    if (Peek(file, error) == kAtEnd || error != 0) return error;
    // Take the run of ordinary bytes that the buffer holds in one go.
    const unsigned char* from = file.buffer + file.position;
    int run = file.count - file.position;
    if (run > capacity - length) run = capacity - length;
    const int n = OrdinaryRun(from, run);
    std::memcpy(dest + length, from, static_cast<std::size_t>(n));
    length += n;
    file.position += n;
    if (n < run) break;  // a CR or a Ctrl-Z ends the line
  }
  return 0;
}

int SkipToNextLine(TextFile& file) {
  int error;
  for (;;) {
    int byte = Peek(file, error);
    if (error != 0) return error;
    if (byte == kAtEnd) return 0;
    // Pass over the buffered bytes up to a CR or a Ctrl-Z.
    const unsigned char* from = file.buffer + file.position;
    const int run = file.count - file.position;
    const int n = OrdinaryRun(from, run);
    file.position += n;
    if (n < run && from[n] == kCR) {
      ++file.position;
      break;
    }
  }
  int byte = Peek(file, error);
  if (error != 0) return error;
  if (byte == kLF) ++file.position;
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

}  // namespace zymro
