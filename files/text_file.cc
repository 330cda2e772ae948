#include "files/text_file.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/byte_masks.h"
#include "base/control_codes.h"
#include "base/visible_text.h"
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

// Why a block write stored fewer bytes than asked: the file-size limit
// (ulimit -f, in bytes not always a multiple of a block) when the output has
// reached it, as the next write would say; else a full disk.
int ShortWriteErrno(const TextFile& file) {
  struct rlimit limit;
  if (file.regular_output && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
      limit.rlim_cur != RLIM_INFINITY && file.bytes_written >= static_cast<std::int64_t>(limit.rlim_cur))
    return EFBIG;
  return ENOSPC;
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
  file.bytes_written += n;
  if (n < wanted) return Fail(file, FileOperation::kWrite, ShortWriteErrno(file));
  return 0;
}

// Takes the n bytes just read into the buffer as its block. The data stops
// at the first Ctrl-Z, which is looked for once per block; after it nothing
// more is read.
[[gnu::always_inline]] inline void TakeBlock(TextFile& file, ssize_t n) {
  file.position = 0;
  file.count = static_cast<int>(n);
  if (n == 0) file.physical_end = true;
  if (const int end = FirstOf(file.buffer, file.count, kCtrlZ); end >= 0) {
    file.count = end;
    file.ctrl_z_found = true;
  }
  if (file.watching) file.classes = file.classify(file.buffer, file.count, kCR, kLF, file.watched);
}

// Reads the next block into the buffer, which has been used up.
int FillBuffer(TextFile& file) {
  ssize_t n;
  do {
    n = Calls().read(file.handle, file.buffer, TextFile::kBufferSize);
  } while (n < 0 && TryAgain());
  if (n < 0) return Fail(file, FileOperation::kRead, errno);
  TakeBlock(file, n);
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

// ---- What the lines held ----------------------------------------------------
// ReadLine tallies each line it takes, for the warnings after the run: an LF
// among the bytes of a line (the LF right after a CR is the line's end and
// never among them, so this one follows no CR), the bytes cut beyond the
// capacity, and whether the line ended at a CR. Once an LF is seen, no more
// are looked for.

inline void TallyKept(TextFile& file, const unsigned char* bytes, int n) {
  if (!file.lf_in_line && n > 0 && std::memchr(bytes, kLF, static_cast<std::size_t>(n)) != nullptr)
    file.lf_in_line = true;
}

inline void TallyCut(TextFile& file, const unsigned char* bytes, int n) {
  file.bytes_dropped += n;
  TallyKept(file, bytes, n);
}

// The end of a line ReadLine took: cut when bytes were dropped from it.
inline void TallyLineEnd(TextFile& file, int capacity, bool at_cr, std::int64_t dropped_before) {
  ++file.lines_read;
  if (at_cr) file.line_ended_at_cr = true;
  if (file.bytes_dropped != dropped_before) {
    ++file.lines_cut;
    file.cut_to = capacity;
  }
}

// "1,353": a count with its thousands grouped.
void AppendCount(BoundedString<120>& to, std::int64_t count) {
  char digits[kGroupedDigitsCapacity];
  const int n = GroupedDigits(count, digits);
  for (int i = 0; i < n; ++i) to.Append(static_cast<unsigned char>(digits[i]));
}

}  // namespace

void NoteWhatWasRead(const TextFile& file) {
  if (file.lf_in_line) {
    NoteWarning(file.name,
                file.line_ended_at_cr
                    ? Text("LF line ends without CR; a DOS line ends only at CR (convert it with "
                           "unix2dos)")
                    : Text("no CR line ends; read as one DOS line (convert it with unix2dos)"));
  }
  if (file.lines_cut > 0) {
    // "2 lines longer than 255 characters were cut (1,353 bytes dropped)"
    BoundedString<120> cause;
    const bool one_line = file.lines_cut == 1;
    AppendCount(cause, file.lines_cut);
    cause.Append(Text(one_line ? " line longer than " : " lines longer than "));
    AppendCount(cause, file.cut_to);
    cause.Append(Text(one_line ? " characters was cut (" : " characters were cut ("));
    AppendCount(cause, file.bytes_dropped);
    cause.Append(Text(file.bytes_dropped == 1 ? " byte dropped)" : " bytes dropped)"));
    NoteWarning(file.name, cause);
  }
}

namespace {

// The warnings a closed or reopened input calls for: what its lines held,
// and a pass that read another number of lines than were counted.
void NoteWhatTheInputHeld(const TextFile& file) {
  NoteWhatWasRead(file);
  if (file.lines_counted >= 0 && file.lines_read != file.lines_counted && !file.replaced)
    NoteWarning(file.name, Text("changed during the run; the output was made from what was read"));
}

// ---- Reading ---------------------------------------------------------------

// Passes over an LF right after a CR.
int PassLineFeed(TextFile& file) {
  int error = 0;
  if (HaveByte(file, error) && file.buffer[file.position] == kLF) ++file.position;
  return error;
}

// Passes over the rest of the current line, its CR and an LF right after it;
// with tally, what it passes over is tallied as cut from the line, and
// at_cr tells whether the line ended at a CR.
int SkipRest(TextFile& file, bool tally, bool& at_cr) {
  int error = 0;
  at_cr = false;
  for (;;) {
    if (!HaveByte(file, error)) return error;
    const unsigned char* from = file.buffer + file.position;
    const void* cr = std::memchr(from, kCR, static_cast<std::size_t>(file.count - file.position));
    const int end = cr != nullptr ? static_cast<int>(static_cast<const unsigned char*>(cr) - file.buffer)
                                  : file.count;
    if (tally) TallyCut(file, from, end - file.position);
    if (cr != nullptr) {
      file.position = end + 1;
      at_cr = true;
      break;
    }
    file.position = file.count;
  }
  return PassLineFeed(file);
}

int SkipRest(TextFile& file) {
  bool at_cr;
  return SkipRest(file, false, at_cr);
}

// ---- Opening -----------------------------------------------------------------
// An open never blocks (O_NONBLOCK). A file that may keep the run waiting is
// waited for in a ppoll; the break key's signal is held from the break check
// before the open to the end of that wait, which alone lets it in, so that a
// break pressed after the check ends the wait instead of being missed.

void HoldBreak(sigset_t& previous) {
  sigset_t break_signal;
  sigemptyset(&break_signal);
  sigaddset(&break_signal, SIGINT);
  sigprocmask(SIG_BLOCK, &break_signal, &previous);
}

void LetBreakIn(const sigset_t& previous) { sigprocmask(SIG_SETMASK, &previous, nullptr); }

int OpenHandle(const char* path, int flags, mode_t create_permissions = 0666) {
  int fd;
  do {
    fd = Calls().open(path, flags, create_permissions);
  } while (fd < 0 && TryAgain());
  return fd;
}

// Ends an open that failed after the handle was opened.
int FailOpen(TextFile& file, int fd, FileOperation operation, int host_errno) {
  Calls().close(fd);
  return Fail(file, operation, host_errno);
}

bool Known(dev_t device, ino_t inode) { return device != 0 || inode != 0; }

// How often a FIFO is looked at again while nobody is at its other end: the
// coming of a writer or reader wakes no wait.
constexpr struct timespec kFifoRetry = {0, 50'000'000};

// A FIFO, a device or a socket: a blocking open of it may wait for the other
// end, and its reads and writes may wait. It is opened without blocking and
// made blocking again once it is open.
bool MayKeepWaiting(const struct stat& info) {
  return S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode);
}

// A FIFO opened for reading without blocking: waits, as a blocking open
// would, until a writer has come. A read tells: nothing and the end (0) while
// there is no writer, EAGAIN when there is one and no data yet, and data,
// which is kept as the file's first block (got bytes in buffer). Between the
// reads a ppoll waits, letting the break in: for data, or a writer come and
// gone (the end of an empty file), and at most kFifoRetry. Returns 0 or the
// errno of the failed call.
int WaitForWriter(int fd, unsigned char* buffer, ssize_t& got, const sigset_t& let_in) {
  got = 0;
  for (;;) {
    const ssize_t n = Calls().read(fd, buffer, TextFile::kBufferSize);
    if (n > 0) {
      got = n;
      return 0;
    }
    if (n < 0 && errno == EAGAIN) return 0;
    if (n < 0) {
      if (TryAgain()) continue;
      return errno;
    }
    struct pollfd ready = {fd, POLLIN, 0};
    const int polled = Calls().ppoll(&ready, 1, &kFifoRetry, &let_in);
    if (polled < 0 && !TryAgain()) return errno;
    if (polled > 0 && (ready.revents & POLLIN) == 0) return 0;
  }
}

bool IsFifo(const char* path) {
  struct stat info;
  return Calls().stat(path, &info) == 0 && S_ISFIFO(info.st_mode);
}

// A plain name that is neither found nor created because the current folder
// was removed: the reason says so, with error 3, the number for a missing
// directory.
bool InRemovedFolder(const char* path, int& error) {
  if (std::strchr(path, '/') != nullptr || !CurrentFolderRemoved()) return false;
  NoteFailure(Text(), Text("the current folder was removed (cd into it again)"));
  error = kPathNotFound;
  return true;
}

// Opens an input's handle; a missing name is looked for in any letter case.
// Returns the handle and the name it was found by in opened, or -1 with the
// error number in error.
int OpenInputHandle(TextFile& file, int flags, char (&opened)[80], int& error) {
  CName(file, opened);
  int fd = OpenHandle(opened, flags);
  int list_errno = 0;
  if (fd < 0 && errno == ENOENT) {
    const CaseVariants variants = FindCaseVariants(opened);
    if (variants.count > 1) {
      NoteFailure(file.name, SeveralNamesReason(variants));
      error = kFileNotFound;
      return -1;
    }
    if (variants.count == 1) {
      std::strcpy(opened, variants.first);
      fd = OpenHandle(opened, flags);
    } else {
      list_errno = variants.list_errno;
      errno = ENOENT;  // the search may have left another errno
    }
  }
  if (fd >= 0) return fd;
  int host_errno = errno;
  if (host_errno == ENOENT) {
    if (InRemovedFolder(opened, error)) return -1;
    if (list_errno != 0) {
      // Another spelling may be there, unseen.
      NoteFailure(file.name,
                  Text("not found, and the folder cannot be listed to look for other letter cases: ") +
                      Text(std::strerror(list_errno)));
      error = kFileNotFound;
      return -1;
    }
    if (DirectoryPartMissing(opened)) host_errno = ENOTDIR;
  }
  error = Fail(file, FileOperation::kOpenForReading, host_errno);
  return -1;
}

// Opens an output's handle, never through a symbolic link (O_NOFOLLOW).
int OpenOutputHandle(TextFile& file, int flags, const sigset_t& let_in, int& error) {
  char path[80];
  CName(file, path);
  for (;;) {
    const int fd = OpenHandle(path, flags, file.create_permissions);
    if (fd >= 0) return fd;
    if (errno != ENXIO || !IsFifo(path)) break;
    // A FIFO that nobody reads: the open fails until a reader comes, so it
    // is tried again now and then, in a wait that lets the break in.
    if (Calls().ppoll(nullptr, 0, &kFifoRetry, &let_in) < 0 && !TryAgain()) break;
  }
  const int host_errno = errno;
  if (host_errno == ELOOP) {
    NoteFailure(file.name, Text("a symbolic link; not followed"));
    error = kAccessDenied;
  } else if (host_errno != ENOENT || !InRemovedFolder(path, error)) {
    error = Fail(file, FileOperation::kCreateForWriting, host_errno);
  }
  return -1;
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
  // What the run says on standard output or error would land in the file.
  if (const char* stream = StandardStreamOn(info.st_dev, info.st_ino); stream != nullptr) {
    Calls().close(fd);
    NoteFailure(file.name, Text("is also ") + Text(stream) + "; not written");
    return kAccessDenied;
  }
  // Another run writing the same output holds its lock. A file system
  // that refuses record locks (ENOLCK, EINVAL, EOPNOTSUPP) leaves the run
  // unlocked, which is said after the run.
  struct flock region = {};
  region.l_type = F_WRLCK;
  region.l_whence = SEEK_SET;
  int locked;
  do {
    locked = Calls().lock(fd, F_SETLK, &region);
  } while (locked != 0 && TryAgain());
  const int lock_errno = errno;
  if (locked != 0 && (lock_errno == EACCES || lock_errno == EAGAIN)) {
    Calls().close(fd);
    NoteFailure(file.name, Text("in use by another run"));
    return kAccessDenied;
  }
  if (locked != 0)
    NoteWarning(file.name, Text("could not be locked (") + Text(std::strerror(lock_errno)) +
                               "); a second run in this folder would not have been kept out");
  if (S_ISREG(info.st_mode) && Calls().ftruncate(fd, 0) != 0)
    return FailOpen(file, fd, FileOperation::kCreateForWriting, errno);
  return 0;
}

// The file's state once its handle is open: nothing buffered, nothing read
// or written.
void StartOn(TextFile& file, int fd, const struct stat& info, TextFile::Mode mode) {
  file.device = info.st_dev;
  file.inode = info.st_ino;
  file.permissions = info.st_mode & 07777;
  file.handle = fd;
  file.mode = mode;
  file.position = 0;
  file.count = 0;
  file.physical_end = false;
  file.ctrl_z_found = false;
  file.line_ended_at_cr = false;
  file.lf_in_line = false;
  file.cut_to = 0;
  file.lines_cut = 0;
  file.bytes_dropped = 0;
  file.lines_read = 0;
  file.lines_counted = -1;
  file.replaced = false;
  file.regular_output = mode == TextFile::Mode::kWriting && S_ISREG(info.st_mode);
  file.bytes_written = 0;
  file.watching = false;
}

// Open with the break held (see above); let_in is the signal mask that lets
// it in.
int OpenHeld(TextFile& file, Text name, TextFile::Mode mode, const sigset_t& let_in) {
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
  const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
                    (reading ? O_RDONLY : O_WRONLY | O_CREAT | O_NOFOLLOW);
  int error = 0;
  char opened[80];
  const int fd = reading ? OpenInputHandle(file, flags, opened, error)
                         : OpenOutputHandle(file, flags, let_in, error);
  if (fd < 0) return error;
  struct stat info;
  if (Calls().fstat(fd, &info) != 0) return FailOpen(file, fd, operation, errno);
  if (reading && S_ISDIR(info.st_mode)) {
    // Linux opens a directory for reading; it is no text file.
    return FailOpen(file, fd, operation, EISDIR);
  }
  ssize_t first_block = 0;
  if (MayKeepWaiting(info)) {
    int wait_errno = 0;
    if (reading && S_ISFIFO(info.st_mode))
      wait_errno = WaitForWriter(fd, file.buffer, first_block, let_in);
    if (wait_errno == 0 && Calls().set_flags(fd, 0) != 0) wait_errno = errno;
    if (wait_errno != 0) return FailOpen(file, fd, operation, wait_errno);
  }
  if (!reading) {
    error = PrepareOutput(file, fd, info);
    if (error != 0) return error;
  }
  // An output found to be an input is named by the spelling found.
  if (reading) NoteOpenInput(&file, info.st_dev, info.st_ino, Text(opened));
  const bool replaced = reopening && Known(info.st_dev, info.st_ino) &&
                        (info.st_dev != counted_device || info.st_ino != counted_inode);
  if (replaced)
    NoteWarning(file.name, Text("replaced during the run; the output was made from the new file"));
  StartOn(file, fd, info, mode);
  file.replaced = replaced;
  if (first_block > 0) TakeBlock(file, first_block);
  return close_error;
}

int Open(TextFile& file, Text name, TextFile::Mode mode) {
  sigset_t let_in;
  HoldBreak(let_in);
  // A break pressed before this point is acted on here; one pressed after
  // it waits, held, until a wait lets it in.
  CheckBreak();
  const int error = OpenHeld(file, name, mode, let_in);
  LetBreakIn(let_in);
  return error;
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
  // The output is on disk before the run may say it is done; a failed sync
  // is a failed write.
  if (writing && error == 0 && file.regular_output) {
    int synced;
    do {
      synced = Calls().fdatasync(file.handle);
    } while (synced != 0 && TryAgain());
    if (synced != 0) error = Fail(file, FileOperation::kWrite, errno);
  }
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

namespace {

// ReadLine for a line whose first `taken` bytes are in dest already, none of
// them tallied: reads on from the position, to capacity bytes in all, passes
// over the rest and the line's end, and tallies the whole line.
int ReadLineOn(TextFile& file, unsigned char* dest, int taken, int capacity, int& length,
               bool& in_rest) {
  in_rest = false;
  int got = 0;
  int error = ReadBytes(file, dest + taken, capacity - taken, got);
  length = taken + got;
  if (error != 0) return error;
  in_rest = true;
  TallyKept(file, dest, length);
  const std::int64_t dropped_before = file.bytes_dropped;
  bool at_cr = false;
  error = SkipRest(file, true, at_cr);
  if (error == 0) TallyLineEnd(file, capacity, at_cr, dropped_before);
  return error;
}

}  // namespace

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
      TallyKept(file, dest, n);
      TallyLineEnd(file, capacity, true, file.bytes_dropped);
      return 0;
    }
  }
  return ReadLineOn(file, dest, 0, capacity, length, in_rest);
}

void WatchBytes(TextFile& file, const ByteSet& bytes) {
  file.watched = bytes;
  file.classify = EachKernelFor(bytes);
  file.watching = true;
  file.classes = MaskOfEach(file.buffer, file.count, kCR, kLF, file.watched);
}

namespace {

// A watched line that does not end in the buffer with the byte after its CR:
// its bytes so far are taken, then the next blocks (each classified as it
// comes in) as far as its end. Each read is the one ReadLine makes at that
// point: while the line is short of 255 bytes it is reading the line's
// bytes, after its CR it is passing over the line's end; the line's bytes
// are tallied once they are all taken, its end once it is passed. A line
// longer than 255 bytes is read on by ReadLine's own reading from where it
// goes past them, which cuts it, passes over its rest and tallies it whole.
int ReadWatchedAcross(TextFile& file, String255& line, LineMask& watched, bool& in_rest) {
  const int from = file.position;
  int cr = NextBit(file.classes.first, from);  // none, or the buffer's last byte
  int end = cr >= 0 ? cr : file.count;
  line = Text(file.buffer + from, end - from);
  AddToLine(watched, file.classes.set, from, end - from, 0);
  bool lf = AnyBit(file.classes.second, from, end);
  const auto tally_bytes = [&] {
    if (lf) file.lf_in_line = true;
  };
  const auto tally_end = [&](bool at_cr) {
    ++file.lines_read;
    if (at_cr) file.line_ended_at_cr = true;
  };
  for (;;) {
    if (cr >= 0) tally_bytes();  // up to the CR that ends the block
    file.position = file.count;
    int error = 0;
    const bool more = HaveByte(file, error);
    if (error != 0) {
      in_rest = cr >= 0;
      return error;
    }
    if (!more) {
      // The file ends with the line, after its CR or without one.
      if (cr < 0) tally_bytes();
      tally_end(cr >= 0);
      return 0;
    }
    if (cr >= 0) {
      if (file.buffer[0] == kLF) file.position = 1;
      tally_end(true);
      return 0;
    }
    const int length = line.length();
    const int next = NextBit(file.classes.first, 0);
    end = next >= 0 ? next : file.count;
    if (length + end > String255::kCapacity || (next < 0 && length + end == String255::kCapacity))
      break;
    line.Append(Text(file.buffer, end));
    AddToLine(watched, file.classes.set, 0, end, length);
    lf = lf || AnyBit(file.classes.second, 0, end);
    if (next >= 0 && next + 1 < file.count) {
      file.position = next + 1 + (file.buffer[next + 1] == kLF ? 1 : 0);
      tally_bytes();
      tally_end(true);
      return 0;
    }
    cr = next;
  }
  int length = 0;
  const int error =
      ReadLineOn(file, line.mutable_data(), line.length(), String255::kCapacity, length, in_rest);
  line.SetLength(length);
  if (error != 0) return error;
  watched = LineMaskOf(line.data(), line.length(), file.watched);
  return 0;
}

}  // namespace

int ReadWatchedLineOn(TextFile& file, String255& spare, WatchedLine& line) {
  line.watched = LineMask();
  line.failed_at = WatchedLine::Step::kAtEnd;
  if (file.mode != TextFile::Mode::kReading || !file.watching) return kFileNotOpenForInput;
  if (file.position >= file.count) {
    // The end-of-file test reads the next block.
    int error = 0;
    line.at_end = !HaveByte(file, error);
    if (error != 0 || line.at_end) return error;
    if (ReadWholeWatchedLine(file, line)) return 0;
  }
  line.at_end = false;
  bool in_rest = false;
  const int error = ReadWatchedAcross(file, spare, line.watched, in_rest);
  line.failed_at = in_rest ? WatchedLine::Step::kRest : WatchedLine::Step::kBytes;
  line.bytes = spare;
  return error;
}

namespace {

// The count tallies what the lines it passes over hold as ReadLine of
// capacity bytes would, for the warnings of a run that ends within the
// count (more lines than a table takes, a failed read): a line longer than
// capacity, of length bytes.
inline void TallyCounted(TextFile& file, std::int64_t length, int capacity) {
  if (length <= capacity) return;
  ++file.lines_cut;
  file.bytes_dropped += length - capacity;
  file.cut_to = capacity;
}

// The same for the lines of a block from `from` on, from its CR and LF
// masks: an LF that follows no CR, each line that ends in the block (run
// holds the bytes of the line the block goes on with, and gets those of the
// line it ends in).
void TallyBlock(TextFile& file, const BlockMasks& masks, int from, int capacity,
                std::int64_t& run) {
  if (!file.lf_in_line) {
    const ByteMask lfs = Range(masks.second, from, file.count);
    // The LF right after a CR ends the line; one a block's first byte
    // follows a CR only when the count has passed it already.
    const std::uint64_t after_cr[2] = {masks.first.word[0] << 1,
                                       masks.first.word[1] << 1 | masks.first.word[0] >> 63};
    if ((lfs.word[0] & ~after_cr[0]) != 0 || (lfs.word[1] & ~after_cr[1]) != 0)
      file.lf_in_line = true;
  }
  // A line whose CR is the block's last byte is tallied once the byte after
  // it is looked at (TallyAfterCR), as ReadLine tallies it.
  int start = from;
  for (int cr = NextBit(masks.first, from); cr >= 0 && cr + 1 < file.count;
       cr = NextBit(masks.first, cr + 1)) {
    TallyCounted(file, run + cr - start, capacity);
    file.line_ended_at_cr = true;
    run = 0;
    start = file.buffer[cr + 1] == kLF ? cr + 2 : cr + 1;
  }
  if (file.buffer[file.count - 1] == kCR && start < file.count) {
    run += file.count - 1 - start;
  } else {
    run += file.count - start;
  }
}

// The line ended by the CR that ended the last block, once the byte after
// it was looked at.
void TallyAfterCR(TextFile& file, std::int64_t& run, int capacity) {
  TallyCounted(file, run, capacity);
  file.line_ended_at_cr = true;
  run = 0;
}

// The last line, at the end of the file: ended by a CR or by the end.
void TallyAfterLine(TextFile& file, bool after_cr, std::int64_t& run, int capacity) {
  if (after_cr) {
    TallyAfterCR(file, run, capacity);
  } else {
    TallyCounted(file, run, capacity);
  }
}

// SkipRest for the count: passes over the rest of a line run bytes into,
// and tallies the whole line.
int SkipCounted(TextFile& file, std::int64_t run, int capacity) {
  if (capacity == 0) return SkipRest(file);
  const std::int64_t dropped = file.bytes_dropped;
  bool at_cr = false;
  // SkipRest tallies the bytes it passes as cut, and an LF among them.
  const int error = SkipRest(file, true, at_cr);
  const std::int64_t length = run + file.bytes_dropped - dropped;
  file.bytes_dropped = dropped;
  if (error != 0) return error;
  if (at_cr) file.line_ended_at_cr = true;
  TallyCounted(file, length, capacity);
  return 0;
}

// The LF of a line's end passes the block's classification for the count.
constexpr ByteSet kLineFeed = {{kLF}, 1};

}  // namespace

int CountLines(TextFile& file, std::int64_t limit, std::int64_t& lines, bool& within_line,
               int capacity) {
  within_line = false;
  if (file.mode != TextFile::Mode::kReading) return kFileNotOpenForInput;
  int error = 0;
  // Short of the limit by more than a buffer can hold, the lines are
  // counted a whole buffer at a time: each CR ends a line, and a line
  // starts where the counting starts (unless one goes on from the buffer
  // before), after every CR but the last, and after the last CR and its LF
  // when a byte follows them. The buffer is refilled where the line at a
  // time calls refill it, and a line is counted where it starts, as there.
  enum class Where { kLineStart, kInLine, kAfterCR } where = Where::kLineStart;
  const bool tally = capacity > 0;
  std::int64_t run = 0;  // the bytes of the line the count is in
  while (limit - lines > TextFile::kBufferSize + 1) {
    within_line = where != Where::kLineStart;
    if (!HaveByte(file, error)) {
      if (error == 0 && where != Where::kLineStart && tally)
        TallyAfterLine(file, where == Where::kAfterCR, run, capacity);
      return error;
    }
    if (where == Where::kAfterCR) {
      if (tally) TallyAfterCR(file, run, capacity);
      where = Where::kLineStart;
      if (file.buffer[file.position] == kLF && ++file.position == file.count) continue;
    }
    const int from = file.position;
    const int last = file.count - 1;
    // One classification of the block, as a watched pass makes it: its CRs
    // are counted, and with its LFs they give the tallies.
    int crs = 0;
    if (tally) {
      const BlockMasks masks = MaskOfEach(file.buffer, file.count, kCR, kLF, kLineFeed);
      crs = CountBits(Range(masks.first, from, file.count));
      TallyBlock(file, masks, from, capacity, run);
    } else {
      crs = from == 0 ? CountOf(file.buffer, file.count, kCR)
                      : CountBits(Range(MaskOf(file.buffer, file.count, kCR), from, file.count));
    }
    file.position = file.count;
    if (crs == 0) {
      if (where == Where::kLineStart) ++lines;
      where = Where::kInLine;
      continue;
    }
    lines += crs - 1 + (where == Where::kLineStart ? 1 : 0);
    if (file.buffer[last] == kCR) {
      where = Where::kAfterCR;  // whether an LF follows is in the next block
    } else if (file.buffer[last] == kLF && file.buffer[last - 1] == kCR) {
      where = Where::kLineStart;
    } else {
      ++lines;
      where = Where::kInLine;
    }
  }
  // Near the limit, from the start of a line, a line at a time.
  if (where != Where::kLineStart) {
    within_line = true;
    error = where == Where::kInLine ? SkipCounted(file, run, capacity) : PassLineFeed(file);
    if (error != 0) return error;
    if (where == Where::kAfterCR && tally) TallyAfterCR(file, run, capacity);
  }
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
      const int in_block = file.count - file.position;
      if (cr == nullptr) {
        if (tally) TallyKept(file, from, in_block);
        file.position = file.count;
        error = SkipCounted(file, in_block, capacity);
        if (error != 0) return error;
        break;
      }
      std::int64_t length = static_cast<const unsigned char*>(cr) - from;
      if (tally) TallyKept(file, from, static_cast<int>(length));
      file.position = static_cast<int>(static_cast<const unsigned char*>(cr) - file.buffer) + 1;
      if (file.position == file.count) {
        error = PassLineFeed(file);  // whether an LF follows is in the next block
        if (error != 0) return error;
        if (tally) TallyAfterCR(file, length, capacity);
        break;
      }
      if (tally) TallyAfterCR(file, length, capacity);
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
  // The line reaches the block's end: the text, then CR and LF, the block
  // written out each time it fills, as WriteString and EndLine do.
  const unsigned char* from = text.data();
  int left = length;
  while (left > 0) {
    const int room = TextFile::kBufferSize - file.position;
    const int n = left < room ? left : room;
    std::memcpy(file.buffer + file.position, from, static_cast<std::size_t>(n));
    file.position += n;
    from += n;
    left -= n;
    if (file.position == TextFile::kBufferSize) {
      const int error = FlushBlock(file);
      if (error != 0) return error;
    }
  }
  in_line_end = true;
  static const unsigned char kLineEnd[] = {kCR, kLF};
  for (unsigned char end : kLineEnd) {
    file.buffer[file.position++] = end;
    if (file.position == TextFile::kBufferSize) {
      const int error = FlushBlock(file);
      if (error != 0) return error;
    }
  }
  return 0;
}

}  // namespace zymro
