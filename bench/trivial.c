/* The smallest program that a terminal program can be: it opens the
 * terminal (or /dev/null where there is none) and ends. The bench compares
 * the programs' peak memory with its own. */
#include <fcntl.h>
#include <unistd.h>

int main(void) {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY);
  if (fd < 0) fd = open("/dev/null", O_RDWR);
  return fd < 0;
}
