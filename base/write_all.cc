/*
 * Writes a whole buffer to a descriptor, going on after short or interrupted writes, and returns 0
 * or an errno value.
 */
#include "base/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace zymro {

int WriteAll(int fd, const void* bytes, int length) {
  const char* next = static_cast<const char*>(bytes);
  while (length > 0) {
    const ssize_t n = ::write(fd, next, static_cast<std::size_t>(length));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // No progress and no errno to report: trying again might never end.
    if (n == 0) return EIO;
    next += n;
    length -= static_cast<int>(n);
  }
  return 0;
}

}  // namespace zymro
