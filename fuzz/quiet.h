// Standard output and standard error shut while a run works, for the targets
// whose runs end the way the programs end: the report lines, reasons and
// warnings a run writes there would fill the log millions of times over and
// slow the target. The sanitizers' reports still go to the real standard
// error; of a crash inside a run only libFuzzer's own lines are lost, not its
// crash file.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

class QuietRun {
 public:
  QuietRun() {
    Saved(STDERR_FILENO);
    Saved(STDOUT_FILENO);
    ::dup2(Null(), STDOUT_FILENO);
    ::dup2(Null(), STDERR_FILENO);
  }
  ~QuietRun() {
    ::dup2(Saved(STDOUT_FILENO), STDOUT_FILENO);
    ::dup2(Saved(STDERR_FILENO), STDERR_FILENO);
  }
  QuietRun(const QuietRun&) = delete;
  QuietRun& operator=(const QuietRun&) = delete;

 private:
  // Copies of the real standard output and error, taken once; the
  // sanitizers report to the copy of standard error from then on.
  static int Saved(int fd) {
    static const int saved[2] = {Copy(STDOUT_FILENO), Copy(STDERR_FILENO)};
    return saved[fd == STDERR_FILENO ? 1 : 0];
  }
  static int Copy(int fd) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 200);  // clear of the targets' made-up handles
    if (fd == STDERR_FILENO && copy >= 0 && __sanitizer_set_report_fd != nullptr)
      __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(copy)));
    return copy;
  }
  static int Null() {
    static const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    return fd;
  }
};
