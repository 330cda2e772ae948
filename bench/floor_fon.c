/* The least that a run of fonfix has to do: read the distributed and the
 * user's directory twice each and write the merged one once, all in blocks
 * of 128 bytes, sync it, and send the terminal as many bytes in as many writes as
 * fonfix does. The bench measures fonfix against it.
 *
 *   floor_fon BYTES TERMINAL_BYTES TERMINAL_WRITES
 *   (BYTES: how much fonfix writes to ZYMROUP.FON)
 */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kBlock = 128 };

static void fail(void) { _exit(1); }

static void read_through(const char* name) {
  char block[kBlock];
  int fd = open(name, O_RDONLY);
  if (fd < 0) fail();
  ssize_t n;
  while ((n = read(fd, block, kBlock)) > 0) {
  }
  if (n < 0 || close(fd) != 0) fail();
}

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  long left = atol(argv[1]);
  long screen = atol(argv[2]);
  long writes = atol(argv[3]);
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
  if (tty < 0) tty = open("/dev/null", O_WRONLY);
  if (tty < 0) fail();
  int out = open("ZYMROUP.FON", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) fail();
  read_through("ZYMRO1.FON");
  read_through("ZYMRO1.FON");
  read_through("ZYMRO.FON");
  read_through("ZYMRO.FON");
  char block[kBlock];
  memset(block, ' ', sizeof block);
  while (left > 0) {
    int n = left < kBlock ? (int)left : kBlock;
    if (write(out, block, (size_t)n) != n) fail();
    left -= n;
  }
  /* The screens: the same number of bytes in the same number of writes. */
  static char cells[1 << 16];
  memset(cells, ' ', sizeof cells);
  for (long i = 0; i < writes; ++i) {
    long n = screen / writes + (i < screen % writes ? 1 : 0);
    if (n > (long)sizeof cells) n = (long)sizeof cells;
    if (write(tty, cells, (size_t)n) != n) fail();
  }
  /* The output reaches the disk before the run is done, as fonfix's does. */
  if (fdatasync(out) != 0) fail();
  if (close(out) != 0) fail();
  return 0;
}
