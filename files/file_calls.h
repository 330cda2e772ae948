// The system calls the text files are reached through. Tests swap them to
// fail a chosen call; the file layers call nothing around them.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace zymro {

// Of the calls given, open, read, write, close, stat, ftruncate and
// getdents64 left null are the real ones; an fstat left null is the real one
// except on a made-up handle (tests), which it reports as a file of unknown
// kind and identity, so that the checks that need them are passed over; a
// lock left null succeeds.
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
};
// Null restores the real calls.
void SetFileCalls(const FileCalls* calls);
// The calls in force.
const FileCalls& Calls();

// For the file layers, after every block read, before an open (which may
// block) and whenever a call on a file was interrupted by a signal: the break
// check of the run in force (run/run_control.h), which ends the run when the
// break key was pressed and returns otherwise.
void CheckBreak();
// For the file layers: true when the call that just failed was interrupted
// by a signal and is to be tried again, the break check having returned (so
// the signal was not the break key). Leaves errno as it found it.
bool TryAgain();

}  // namespace zymro
