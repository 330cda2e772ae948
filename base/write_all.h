// Writing all of a byte string to a file descriptor.
#pragma once

namespace zymro {

// Writes all length bytes, going on after short writes and interruptions.
// Returns 0, or the errno of the write that failed (EIO for one that wrote
// nothing). Async-signal-safe: the terminal's signal handlers use it.
int WriteAll(int fd, const void* bytes, int length);

}  // namespace zymro
