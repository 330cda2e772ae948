/* Counts the heap allocations of a whole process, from its start.
 *
 * Loaded with LD_PRELOAD. Every call of malloc, calloc, realloc,
 * aligned_alloc, memalign and posix_memalign made by the program, the C and
 * C++ runtimes or the C library counts, whenever it happens; the counter's
 * own symbol lookups do not. __libc_start_main is wrapped so that the count
 * is split into what happens before main and what happens from main on.
 *
 * One part is counted apart: the programs read the locale's character set
 * first thing in main, and the C library allocates for that inside
 * setlocale and iconv_open, iconv and iconv_close. What these calls allocate
 * from main's start until the set-up ends, which the programs mark by giving
 * the C locale back (setlocale(..., "C")), is the set-up's; anything they
 * allocate later, and every other allocation, counts as before.
 *
 * At the end of the process ("_exit", or a return from main through exit)
 * the counts are written, as "BEFORE AFTER SETUP\n", to the file named by
 * ZYMRO_ALLOC_LOG: before main, from main on, and the set-up's part (not in
 * AFTER).
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <locale.h>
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
static volatile int in_locale_call = 0;  /* inside setlocale or iconv's calls */
static volatile int set_up = 0;          /* the set-up has ended */
static volatile long set_up_allocations = 0;

static void count(void) {
  if (own_call) return;
  if (in_locale_call > 0 && before_main >= 0 && !set_up)
    ++set_up_allocations;
  else
    ++allocations;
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

/* The locale calls, passed on to the C library's own. */
char* setlocale(int category, const char* locale) {
  char* (*real)(int, const char*);
  *(void**)(&real) = lookup("setlocale");
  ++in_locale_call;
  char* result = real(category, locale);
  --in_locale_call;
  if (locale != NULL && strcmp(locale, "C") == 0 && before_main >= 0) set_up = 1;
  return result;
}

iconv_t iconv_open(const char* to, const char* from) {
  iconv_t (*real)(const char*, const char*);
  *(void**)(&real) = lookup("iconv_open");
  ++in_locale_call;
  iconv_t result = real(to, from);
  --in_locale_call;
  return result;
}

size_t iconv(iconv_t cd, char** in, size_t* in_left, char** out, size_t* out_left) {
  size_t (*real)(iconv_t, char**, size_t*, char**, size_t*);
  *(void**)(&real) = lookup("iconv");
  ++in_locale_call;
  size_t result = real(cd, in, in_left, out, out_left);
  --in_locale_call;
  return result;
}

int iconv_close(iconv_t cd) {
  int (*real)(iconv_t);
  *(void**)(&real) = lookup("iconv_close");
  ++in_locale_call;
  int result = real(cd);
  --in_locale_call;
  return result;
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
  char line[96];
  int n = snprintf(line, sizeof line, "%ld %ld %ld\n", before, total - before,
                   (long)set_up_allocations);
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
