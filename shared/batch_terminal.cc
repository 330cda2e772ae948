#include "shared/batch_terminal.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shared/run_end.h"

namespace zymro {

void BatchTerminal::Present(Screen& screen) {
  screen.dirty_rows = 0;
  screen.cleared = false;
  screen.bells = 0;
}

int BatchTerminal::ReadKey() {
  for (;;) {
    if (next_ >= end_) {
      ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (line_open_) {
          line_open_ = false;
          return 13;
        }
        NoteFailure(Text("standard input"),
                    n < 0 ? Text(std::strerror(errno))
                          : Text("ended before every question was answered"));
        EndWithReason(1);
      }
      next_ = 0;
      end_ = static_cast<int>(n);
    }
    unsigned char byte = buffer_[next_++];
    if (byte == '\n') {
      line_open_ = false;
      return 13;
    }
    if (byte < 32) continue;
    line_open_ = true;
    return byte;
  }
}

}  // namespace zymro
