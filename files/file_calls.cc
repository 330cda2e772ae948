/*
 * Holds one process-wide table of function pointers through which callers reach the system.
 * SetFileCalls replaces it and fills the gaps, and Calls hands it out. TryAgain is the condition
 * of loops that repeat an interrupted call, with CheckBreak run before each new try.
 */
#include "files/file_calls.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>

#include "run/run_control.h"

namespace zymro {
namespace {

// The C library declares open and fcntl with variable arguments, so their own addresses do not fit
// the table's pointer types; these wrappers fix the arguments.
int RealOpen(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t RealRead(int fd, void* buffer, size_t count) { return ::read(fd, buffer, count); }
ssize_t RealWrite(int fd, const void* buffer, size_t count) { return ::write(fd, buffer, count); }
int RealClose(int fd) { return ::close(fd); }
int RealFstat(int fd, struct stat* info) { return ::fstat(fd, info); }
int RealStat(const char* path, struct stat* info) { return ::stat(path, info); }
int RealLock(int fd, int command, struct flock* region) { return ::fcntl(fd, command, region); }
int RealFtruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
ssize_t RealGetdents64(int fd, void* buffer, size_t size) { return ::getdents64(fd, buffer, size); }
int RealFdatasync(int fd) { return ::fdatasync(fd); }
int RealPpoll(struct pollfd* handles, nfds_t count, const struct timespec* timeout,
              const sigset_t* mask) {
  return ::ppoll(handles, count, timeout, mask);
}
int RealSetFlags(int fd, int flags) { return ::fcntl(fd, F_SETFL, flags); }
// The fstat of calls given without one: a made-up handle is a file of
// unknown kind and identity, which is neither checked nor emptied.
int UnknownFile(int fd, struct stat* info) {
  // A handle the host knows keeps its true answer. Otherwise the zeroed struct passes neither
  // S_ISREG nor S_ISFIFO, and its device and inode are both 0.
  if (RealFstat(fd, info) == 0) return 0;
  *info = {};
  return 0;
}
int NoLock(int /*fd*/, int /*command*/, struct flock* /*region*/) { return 0; }

// Filled by position, in the order of the members of FileCalls. RealClose and RealFdatasync have
// the same type, so swapping them would still compile.
const FileCalls kRealCalls = {RealOpen,      RealRead,       RealWrite,     RealClose,
                              RealFstat,     RealStat,       RealLock,      RealFtruncate,
                              RealGetdents64, RealFdatasync, RealPpoll,     RealSetFlags};
FileCalls g_calls = kRealCalls;

}  // namespace

void SetFileCalls(const FileCalls* calls) {
  // The table is copied, so the caller's struct need not outlive this call, and later changes to
  // it have no effect until it is set again.
  g_calls = calls != nullptr ? *calls : kRealCalls;
  if (g_calls.open == nullptr) g_calls.open = RealOpen;
  if (g_calls.read == nullptr) g_calls.read = RealRead;
  if (g_calls.write == nullptr) g_calls.write = RealWrite;
  if (g_calls.close == nullptr) g_calls.close = RealClose;
  // A table with only open set gets RealRead but UnknownFile and NoLock; a null argument brings
  // back RealFstat and RealLock.
  if (g_calls.fstat == nullptr) g_calls.fstat = UnknownFile;
  if (g_calls.stat == nullptr) g_calls.stat = RealStat;
  if (g_calls.lock == nullptr) g_calls.lock = NoLock;
  if (g_calls.ftruncate == nullptr) g_calls.ftruncate = RealFtruncate;
  if (g_calls.getdents64 == nullptr) g_calls.getdents64 = RealGetdents64;
  if (g_calls.fdatasync == nullptr) g_calls.fdatasync = RealFdatasync;
  if (g_calls.ppoll == nullptr) g_calls.ppoll = RealPpoll;
  if (g_calls.set_flags == nullptr) g_calls.set_flags = RealSetFlags;
}

const FileCalls& Calls() { return g_calls; }

void CheckBreak() { CurrentRun().CheckBreak(); }

bool TryAgain() {
  // Ask only right after a failed call: a successful one need not clear errno, so an old EINTR
  // could still be there.
  if (errno != EINTR) return false;
  CheckBreak();
  errno = EINTR;
  return true;
}

}  // namespace zymro
