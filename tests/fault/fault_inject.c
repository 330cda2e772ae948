/* Fails one chosen file operation of a program run, for the fault tests.
 *
 * Loaded with LD_PRELOAD. ZYMRO_FAULT="KIND:N:ERRNO" fails the Nth call of
 * KIND with that errno; "KIND:N+:ERRNO" fails the Nth and every later one.
 * KIND is open, read, write, close, short (the Nth write stores half of
 * its bytes), fstat, stat, lock (fcntl's record locks), truncate
 * (ftruncate), sync (fdatasync or fsync), diropen (an open of a directory)
 * or getdents (a getdents64 that reads a directory's entries), ttyopen
 * (an open of /dev/tty, the controlling terminal); or
 * interrupt, which fails nothing: the Nth open raises SIGINT just before it
 * is made, as a break key pressed at that moment. Only the programs' own
 * files are counted: opens and stats of relative names (an open with
 * O_DIRECTORY as diropen); reads, writes, closes, fstats, locks, truncates
 * and syncs of regular files other than standard input, output and error;
 * getdents that return entries. When a call is failed, the file named by
 * ZYMRO_FAULT_LOG gets a line saying which.
 */
#define _GNU_SOURCE
/* This library defines read, open and the rest itself; a packager's
 * -D_FORTIFY_SOURCE would make the C library's headers declare them as
 * inline wrappers, which these definitions cannot be. */
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* The POSIX way to turn dlsym's result into a function pointer. */
#define LOOKUP(function, name) (*(void**)(&(function)) = dlsym(RTLD_NEXT, (name)))

enum {
  OPEN, READ, WRITE, CLOSE, SHORT, FSTAT, STAT, LOCK, TRUNCATE, SYNC, DIROPEN, GETDENTS,
  INTERRUPT, TTYOPEN, KINDS
};
static const char* const kind_names[KINDS] = {"open",  "read", "write", "close",
                                              "short", "fstat", "stat", "lock",
                                              "truncate", "sync", "diropen", "getdents",
                                              "interrupt", "ttyopen"};

static int configured = 0;
static int fault_kind = -1;
static long fault_call = 0;
static int fault_onwards = 0;
static int fault_errno = 0;
static long calls[KINDS];

static void configure(void) {
  if (configured) return;
  configured = 1;
  const char* setting = getenv("ZYMRO_FAULT");
  if (setting == NULL) return;
  char kind[16] = {0};
  char rest[64] = {0};
  if (sscanf(setting, "%15[a-z]:%63s", kind, rest) != 2) return;
  for (int k = 0; k < KINDS; ++k)
    if (strcmp(kind, kind_names[k]) == 0) fault_kind = k;
  char* end = NULL;
  fault_call = strtol(rest, &end, 10);
  if (end != NULL && *end == '+') {
    fault_onwards = 1;
    ++end;
  }
  if (end != NULL && *end == ':') fault_errno = atoi(end + 1);
  if (fault_errno == 0) fault_errno = EIO;
}

static void note(int kind, long call) {
  const char* log = getenv("ZYMRO_FAULT_LOG");
  if (log == NULL) return;
  int (*real_open)(const char*, int, ...);
  LOOKUP(real_open, "open");
  ssize_t (*real_write)(int, const void*, size_t);
  LOOKUP(real_write, "write");
  int (*real_close)(int);
  LOOKUP(real_close, "close");
  int fd = real_open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  char line[64];
  int n = snprintf(line, sizeof line, "%s %ld\n", kind_names[kind], call);
  real_write(fd, line, (size_t)n);
  real_close(fd);
}

/* True when this call of the kind is to fail. */
static int should_fail(int kind) {
  configure();
  long call = ++calls[kind];
  if (kind != fault_kind) return 0;
  if (call == fault_call || (fault_onwards && call > fault_call)) {
    note(kind, call);
    return 1;
  }
  return 0;
}

static int real_fstat(int fd, struct stat* info) {
  int (*real)(int, struct stat*);
  LOOKUP(real, "fstat");
  return real(fd, info);
}

static int counted_fd(int fd) {
  if (fd <= 2) return 0;
  struct stat info;
  return real_fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

static int counted_directory(int fd) {
  if (fd <= 2) return 0;
  struct stat info;
  return real_fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

static int relative(const char* path) { return path != NULL && path[0] != '/'; }

static int terminal_name(const char* path) {
  return path != NULL &&
         (strcmp(path, "/dev/tty") == 0 || strncmp(path, "/proc/self/fd/", 14) == 0);
}

static int call_open(const char* symbol, const char* path, int flags, mode_t mode) {
  int (*real)(const char*, int, ...);
  LOOKUP(real, symbol);
  if (relative(path) && (flags & O_DIRECTORY) == 0 && should_fail(INTERRUPT)) raise(SIGINT);
  if ((relative(path) && should_fail((flags & O_DIRECTORY) != 0 ? DIROPEN : OPEN)) ||
      (terminal_name(path) && should_fail(TTYOPEN))) {
    errno = fault_errno;
    return -1;
  }
  return real(path, flags, mode);
}

/* The mode argument that open takes only with O_CREAT. */
#define MODE_OF(flags, mode)              \
  do {                                    \
    if ((flags) & O_CREAT) {              \
      va_list args;                       \
      va_start(args, flags);              \
      (mode) = (mode_t)va_arg(args, int); \
      va_end(args);                       \
    }                                     \
  } while (0)

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  MODE_OF(flags, mode);
  return call_open("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  MODE_OF(flags, mode);
  return call_open("open64", path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t count) {
  ssize_t (*real)(int, void*, size_t);
  LOOKUP(real, "read");
  if (counted_fd(fd) && should_fail(READ)) {
    errno = fault_errno;
    return -1;
  }
  return real(fd, buffer, count);
}

ssize_t write(int fd, const void* buffer, size_t count) {
  ssize_t (*real)(int, const void*, size_t);
  LOOKUP(real, "write");
  if (counted_fd(fd)) {
    int fail = should_fail(WRITE);
    int shorten = should_fail(SHORT);
    if (fail) {
      errno = fault_errno;
      return -1;
    }
    if (shorten && count > 1) return real(fd, buffer, count / 2);
  }
  return real(fd, buffer, count);
}

int close(int fd) {
  int (*real)(int);
  LOOKUP(real, "close");
  if (counted_fd(fd) && should_fail(CLOSE)) {
    real(fd); /* the handle is released, as Linux does on a failed close */
    errno = fault_errno;
    return -1;
  }
  return real(fd);
}

static int call_fstat(const char* symbol, int fd, struct stat* info) {
  int (*real)(int, struct stat*);
  LOOKUP(real, symbol);
  if (counted_fd(fd) && should_fail(FSTAT)) {
    errno = fault_errno;
    return -1;
  }
  return real(fd, info);
}

int fstat(int fd, struct stat* info) { return call_fstat("fstat", fd, info); }
int fstat64(int fd, struct stat64* info) { return call_fstat("fstat64", fd, (struct stat*)info); }

static int call_stat(const char* symbol, const char* path, struct stat* info) {
  int (*real)(const char*, struct stat*);
  LOOKUP(real, symbol);
  if (relative(path) && should_fail(STAT)) {
    errno = fault_errno;
    return -1;
  }
  return real(path, info);
}

int stat(const char* path, struct stat* info) { return call_stat("stat", path, info); }
int stat64(const char* path, struct stat64* info) {
  return call_stat("stat64", path, (struct stat*)info);
}

static int call_fcntl(const char* symbol, int fd, int command, void* argument) {
  int (*real)(int, int, ...);
  LOOKUP(real, symbol);
  int locking = command == F_SETLK || command == F_SETLKW || command == F_OFD_SETLK ||
                command == F_OFD_SETLKW;
  if (locking && counted_fd(fd) && should_fail(LOCK)) {
    errno = fault_errno;
    return -1;
  }
  return real(fd, command, argument);
}

/* Every command's argument is an int or a pointer; either passes as one. */
int fcntl(int fd, int command, ...) {
  va_list args;
  va_start(args, command);
  void* argument = va_arg(args, void*);
  va_end(args);
  return call_fcntl("fcntl", fd, command, argument);
}

int fcntl64(int fd, int command, ...) {
  va_list args;
  va_start(args, command);
  void* argument = va_arg(args, void*);
  va_end(args);
  return call_fcntl("fcntl64", fd, command, argument);
}

static int call_ftruncate(const char* symbol, int fd, off_t length) {
  int (*real)(int, off_t);
  LOOKUP(real, symbol);
  if (counted_fd(fd) && should_fail(TRUNCATE)) {
    errno = fault_errno;
    return -1;
  }
  return real(fd, length);
}

int ftruncate(int fd, off_t length) { return call_ftruncate("ftruncate", fd, length); }
int ftruncate64(int fd, off64_t length) { return call_ftruncate("ftruncate64", fd, (off_t)length); }

static int call_sync(const char* symbol, int fd) {
  int (*real)(int);
  LOOKUP(real, symbol);
  if (counted_fd(fd) && should_fail(SYNC)) {
    errno = fault_errno;
    return -1;
  }
  return real(fd);
}

int fdatasync(int fd) { return call_sync("fdatasync", fd); }
int fsync(int fd) { return call_sync("fsync", fd); }

ssize_t getdents64(int fd, void* buffer, size_t length) {
  ssize_t (*real)(int, void*, size_t);
  LOOKUP(real, "getdents64");
  /* Only a read that returns entries counts: one failing past the last
     entry would lose nothing. */
  ssize_t n = real(fd, buffer, length);
  if (n > 0 && counted_directory(fd) && should_fail(GETDENTS)) {
    errno = fault_errno;
    return -1;
  }
  return n;
}
