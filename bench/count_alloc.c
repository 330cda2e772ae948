/* Counts the heap allocations of a whole process, from its start.
 *
 * Loaded with LD_PRELOAD. Every call of malloc, calloc, realloc,
 * aligned_alloc, memalign and posix_memalign made by the program, the C and
 * C++ runtimes or the C library counts, whenever it happens; the counter's
 * own symbol lookups do not. __libc_start_main is wrapped so that the count
 * is split into what happens before main and what happens from main on. At
 * the end of the process ("_exit", or a return from main through exit) the
 * two counts are written, as "BEFORE AFTER\n", to the file named by
 * ZYMRO_ALLOC_LOG.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);

static volatile int own_call = 0;  /* set while the counter calls dlsym */
static volatile long allocations = 0;
static volatile long before_main = -1;  /* the count when main was entered */
static volatile int reported = 0;

static void count(void) {
  if (!own_call) ++allocations;
}

void* malloc(size_t size) {
  count();
  return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
  count();
  return __libc_calloc(n, size);
}
void* realloc(void* old, size_t size) {
  count();
  return __libc_realloc(old, size);
}
void* memalign(size_t alignment, size_t size) {
  count();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  count();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  count();
  void* p = __libc_memalign(alignment, size);
  if (p == NULL) return 12; /* ENOMEM */
  *out = p;
  return 0;
}

static void* lookup(const char* name) {
  own_call = 1;
  void* f = dlsym(RTLD_NEXT, name);
  own_call = 0;
  return f;
}

static void report(void) {
  if (reported) return;
  reported = 1;
  const long total = allocations;
  const char* log = getenv("ZYMRO_ALLOC_LOG");
  if (log == NULL) return;
  int fd = open(log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  const long before = before_main < 0 ? total : before_main;
  char line[64];
  int n = snprintf(line, sizeof line, "%ld %ld\n", before, total - before);
  (void)!write(fd, line, (size_t)n);
  close(fd);
}

static int (*real_main)(int, char**, char**);

static int counted_main(int argc, char** argv, char** envp) {
  before_main = allocations;
  return real_main(argc, argv, envp);
}

/* The C library calls main through this; the wrapper notes the count at
 * main's entry. */
int __libc_start_main(int (*main)(int, char**, char**), int argc, char** argv,
                      void (*init)(void), void (*fini)(void), void (*rtld_fini)(void),
                      void* stack_end) {
  int (*real)(int (*)(int, char**, char**), int, char**, void (*)(void), void (*)(void),
              void (*)(void), void*);
  *(void**)(&real) = lookup("__libc_start_main");
  real_main = main;
  return real(counted_main, argc, argv, init, fini, rtld_fini, stack_end);
}

/* A return from main ends through exit and the destructors. */
__attribute__((destructor)) static void at_end(void) { report(); }

/* _exit skips the destructors: the programs end through it. */
void _exit(int code) {
  void (*real)(int);
  *(void**)(&real) = lookup("_exit");
  report();
  real(code);
  for (;;) {
  }
}
