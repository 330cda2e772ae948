/* The least that a run of macfix has to do with its files: open the output,
 * read the input to its end in 128-byte reads (the count of the lines), read
 * it again and write each block it reads to the output, and close both; with
 * FLOOR_SYNC=1 in the environment the output is synced before it is closed,
 * as macfix syncs it. Nothing is looked at. The bench measures macfix
 * against it.
 *
 *   floor IN OUT
 */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kBlock = 128 };

static void fail(void) { _exit(1); }

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const char* sync = getenv("FLOOR_SYNC");
  int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) fail();
  unsigned char block[kBlock];
  for (int pass = 0; pass < 2; ++pass) {
    int in = open(argv[1], O_RDONLY);
    if (in < 0) fail();
    ssize_t n;
    while ((n = read(in, block, kBlock)) > 0)
      if (pass == 1 && write(out, block, (size_t)n) != n) fail();
    if (n < 0 || close(in) != 0) fail();
  }
  if (sync != NULL && strcmp(sync, "1") == 0 && fdatasync(out) != 0) fail();
  return close(out) != 0;
}
