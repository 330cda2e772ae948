/* The least that a run of macfix has to do: open the output, read the input
 * twice and write the output once, all in blocks of 128 bytes, sync it, and
 * nothing else. The bench measures macfix against it.
 *
 *   floor_mac INPUT OUTPUT BYTES   (BYTES: how much macfix writes)
 */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

enum { kBlock = 128 };

static void fail(void) { _exit(1); }

static int open_input(const char* name) {
  int fd = open(name, O_RDONLY);
  if (fd < 0) fail();
  return fd;
}

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  long left = atol(argv[3]);
  char block[kBlock];
  int in = open_input(argv[1]);
  int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) fail();
  /* The counting pass. */
  ssize_t n;
  while ((n = read(in, block, kBlock)) > 0) {
  }
  if (n < 0 || close(in) != 0) fail();
  /* The writing pass: each block read goes out as it is, as far as the
   * output's length goes. */
  in = open_input(argv[1]);
  while ((n = read(in, block, kBlock)) > 0) {
    if (left <= 0) continue;
    const ssize_t k = n < left ? n : left;
    if (write(out, block, (size_t)k) != k) fail();
    left -= k;
  }
  if (n < 0) fail();
  /* The output reaches the disk before the run is done, as macfix's does. */
  if (fdatasync(out) != 0) fail();
  if (close(in) != 0 || close(out) != 0) fail();
  return 0;
}
