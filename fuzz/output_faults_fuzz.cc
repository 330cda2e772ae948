// An output written while the file calls fail as the fuzzer says (through
// the seam the tests swap, files/file_calls.h), against a plain model of
// what each failure does:
//   - a lock held by another run (EACCES, EAGAIN): the open fails, noted as
//     "in use by another run", with the handle closed and nothing emptied;
//   - a lock the file system refuses (ENOLCK, EINVAL, EOPNOTSUPP): the run
//     goes on, with one warning that names the reason;
//   - the emptying fails: the open fails, the handle closed;
//   - the sync fails, or at the close the name leads nowhere or to another
//     file: the close fails, after every byte was written;
//   - otherwise every byte written is the output, and the close succeeds.
// The handle is closed exactly once, whatever failed.
//
// The fuzzer's first four bytes choose the faults; the rest is written.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/file_calls.h"
#include "files/text_file.h"
#include "run/run_notes.h"

namespace {

constexpr int kHandle = 1000;
constexpr dev_t kDevice = 0x7e57;
constexpr ino_t kInode = 4242;

int g_lock_errno;       // 0: the lock is taken
int g_truncate_errno;   // 0: the emptying works
int g_sync_errno;       // 0: the sync works
int g_name_now;         // 0: the same file, 1: gone, 2: another file
int g_closes;
int g_truncates;
std::string g_written;

int FakeOpen(const char*, int, mode_t) { return kHandle; }
ssize_t FakeWrite(int fd, const void* buffer, size_t count) {
  if (fd != kHandle) std::abort();
  g_written.append(static_cast<const char*>(buffer), count);
  return static_cast<ssize_t>(count);
}
int FakeClose(int fd) {
  if (fd != kHandle) std::abort();
  ++g_closes;
  return 0;
}
void FillInfo(struct stat* info, ino_t inode) {
  std::memset(info, 0, sizeof *info);
  info->st_mode = S_IFREG | 0644;
  info->st_dev = kDevice;
  info->st_ino = inode;
  info->st_nlink = 1;
}
// The output is the made-up handle; standard output and error, which an
// output must not be, are asked about too.
int FakeFstat(int fd, struct stat* info) {
  if (fd != kHandle) return ::fstat(fd, info);
  FillInfo(info, kInode);
  return 0;
}
int FakeStat(const char*, struct stat* info) {
  if (g_name_now == 1) {
    errno = ENOENT;
    return -1;
  }
  FillInfo(info, g_name_now == 2 ? kInode + 1 : kInode);
  return 0;
}
int FakeLock(int, int, struct flock*) {
  if (g_lock_errno == 0) return 0;
  errno = g_lock_errno;
  return -1;
}
int FakeTruncate(int, off_t length) {
  if (length != 0) std::abort();
  ++g_truncates;
  if (g_truncate_errno == 0) return 0;
  errno = g_truncate_errno;
  return -1;
}
int FakeSync(int) {
  if (g_sync_errno == 0) return 0;
  errno = g_sync_errno;
  return -1;
}

// Says which check failed, for the crash's log.
#define Check(condition)                                          \
  do {                                                            \
    if (!(condition)) {                                           \
      std::fprintf(stderr, "check failed: %s\n", #condition);     \
      std::abort();                                               \
    }                                                             \
  } while (false)

bool Is(zymro::Text text, const std::string& expected) {
  return text.length() == static_cast<int>(expected.size()) &&
         std::memcmp(text.data(), expected.data(), expected.size()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  static const int kLockErrnos[] = {0, EACCES, EAGAIN, ENOLCK, EINVAL, EOPNOTSUPP};
  g_lock_errno = kLockErrnos[data[0] % 6];
  g_truncate_errno = data[1] % 3 == 1 ? EIO : 0;
  g_sync_errno = data[2] % 3 == 1 ? (data[2] % 2 == 0 ? EIO : ENOSPC) : 0;
  g_name_now = data[3] % 3;
  g_closes = 0;
  g_truncates = 0;
  g_written.clear();
  const std::string content(reinterpret_cast<const char*>(data + 4), size - 4);

  zymro::FileCalls calls;
  calls.open = FakeOpen;
  calls.write = FakeWrite;
  calls.close = FakeClose;
  calls.fstat = FakeFstat;
  calls.stat = FakeStat;
  calls.lock = FakeLock;
  calls.ftruncate = FakeTruncate;
  calls.fdatasync = FakeSync;
  zymro::SetFileCalls(&calls);
  zymro::ClearFailureNote();
  zymro::ClearWarnings();

  static zymro::TextFile file;
  const int created = zymro::CreateForWriting(file, "OUT.MAC");
  const bool held_elsewhere = g_lock_errno == EACCES || g_lock_errno == EAGAIN;
  const bool unlocked = g_lock_errno != 0 && !held_elsewhere;
  zymro::Text noted_file;
  zymro::Text cause;
  if (held_elsewhere) {
    Check(created != 0 && g_truncates == 0 && g_closes == 1);
    Check(zymro::NotedFailure(noted_file, cause) && Is(cause, "in use by another run"));
    Check(zymro::WarningCount() == 0);
  } else {
    Check(g_truncates == 1);
    Check(zymro::WarningCount() == (unlocked ? 1 : 0));
    if (unlocked) {
      zymro::NotedWarning(0, noted_file, cause);
      Check(Is(noted_file, "OUT.MAC"));
      Check(Is(cause, std::string("could not be locked (") + std::strerror(g_lock_errno) +
                          "); a second run in this folder would not have been kept out"));
    }
    if (g_truncate_errno != 0) {
      Check(created != 0 && g_closes == 1);
    } else {
      Check(created == 0 && g_closes == 0);
      const zymro::Text text(reinterpret_cast<const unsigned char*>(content.data()),
                             static_cast<int>(content.size()));
      Check(zymro::WriteString(file, text) == 0);
      const int closed = zymro::CloseFile(file);
      Check(g_written == content && g_closes == 1);
      Check((closed == 0) == (g_sync_errno == 0 && g_name_now == 0));
    }
  }
  zymro::SetFileCalls(nullptr);
  return 0;
}
