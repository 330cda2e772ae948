/* Counts heap allocations once a program has started its work.
 *
 * Loaded with LD_PRELOAD. Counting starts at the first open of a relative
 * name (the program's first data file), so that what the C and C++ runtimes
 * allocate while they load is not counted. At exit the count is written to
 * the file named by ZYMRO_ALLOC_LOG.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define LOOKUP(function, name) (*(void**)(&(function)) = dlsym(RTLD_NEXT, (name)))

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);

static volatile int counting = 0;
static volatile long allocations = 0;

void* malloc(size_t size) {
  if (counting) ++allocations;
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  if (counting) ++allocations;
  return __libc_calloc(count, size);
}
void* realloc(void* old, size_t size) {
  if (counting) ++allocations;
  return __libc_realloc(old, size);
}

static void report(void) {
  const char* log = getenv("ZYMRO_ALLOC_LOG");
  if (log == NULL) return;
  int fd = open(log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  char line[32];
  int n = snprintf(line, sizeof line, "%ld\n", allocations);
  (void)!write(fd, line, (size_t)n);
  close(fd);
}

static void start(const char* path) {
  if (!counting && path != NULL && path[0] != '/') {
    counting = 1;
  }
}

int open(const char* path, int flags, ...) {
  static int (*real)(const char*, int, ...);
  if (real == NULL) LOOKUP(real, "open");
  mode_t mode = 0;
  if (flags & O_CREAT) {
    va_list args;
    va_start(args, flags);
    mode = (mode_t)va_arg(args, int);
    va_end(args);
  }
  start(path);
  return real(path, flags, mode);
}

/* _exit skips atexit handlers: the programs end through it. */
void _exit(int code) {
  void (*real)(int);
  LOOKUP(real, "_exit");
  counting = 0;
  report();
  real(code);
  for (;;) {
  }
}
