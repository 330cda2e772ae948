// The system calls the text files are reached through. Tests swap them to
// fail a chosen call; the file layers call nothing around them but
// sigprocmask (the break held during an open) and getrlimit (why a write
// came out short).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace zymro {

// Of the calls given, open, read, write, close, stat, ftruncate, getdents64,
// fdatasync, ppoll and set_flags left null are the real ones; an fstat left
// null is the real one except on a made-up handle (tests), which it reports
// as a file of unknown kind and identity, so that the checks that need them
// are passed over (such a file is neither waited for nor synced); a lock
// left null succeeds.
struct FileCalls {
  int (*open)(const char* path, int flags, mode_t mode) = nullptr;
  ssize_t (*read)(int fd, void* buffer, size_t count) = nullptr;
  ssize_t (*write)(int fd, const void* buffer, size_t count) = nullptr;
  int (*close)(int fd) = nullptr;
  int (*fstat)(int fd, struct stat* info) = nullptr;
  int (*stat)(const char* path, struct stat* info) = nullptr;
  // fcntl with a record-lock command (F_SETLK).
  int (*lock)(int fd, int command, struct flock* region) = nullptr;
  int (*ftruncate)(int fd, off_t length) = nullptr;
  // Reads directory entries (struct linux_dirent64) into the buffer.
  ssize_t (*getdents64)(int fd, void* buffer, size_t size) = nullptr;
  int (*fdatasync)(int fd) = nullptr;
  // Waits for a handle to be ready, or for a signal that the mask lets in.
  int (*ppoll)(struct pollfd* handles, nfds_t count, const struct timespec* timeout,
               const sigset_t* mask) = nullptr;
  // fcntl with F_SETFL: sets the file status flags (O_NONBLOCK).
  int (*set_flags)(int fd, int flags) = nullptr;
};
// Null restores the real calls.
void SetFileCalls(const FileCalls* calls);
// The calls in force.
const FileCalls& Calls();

// For the file layers, after every block read, before an open (which may
// block) and whenever a call on a file was interrupted by a signal: the break
// check of the run in force (run/run_control.h), which ends the run when the
// break key was pressed and returns otherwise. An interrupted call is tried
// again only when the check returns. The break key is SIGINT; an open runs
// the check with SIGINT held (blocked), so that a break that comes after the
// check waits for the open's wait to let it in (text_file.cc).
void CheckBreak();
// For the file layers: true when the call that just failed was interrupted
// by a signal and is to be tried again, the break check having returned (so
// the signal was not the break key). Leaves errno as it found it.
bool TryAgain();

}  // namespace zymro
