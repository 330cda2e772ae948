/*
 * Runs a table of errno, operation and expected number through ErrorNumberFor, one row at a time.
 */
#include "files/file_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace zymro {
namespace {

TEST(FileErrors, HostErrorsMapToErrorNumbersForEachOperation) {
  using Op = FileOperation;
  // ENOENT and EIO come in several rows because their number depends on the operation: ENOENT
  // gives 2 when opening for reading but 3 on a close. The other errnos need one row each. EINVAL
  // and EBADF have no case of their own and check the default.
  struct Case {
    int host_errno;
    Op operation;
    int number;
  } cases[] = {
      {ENOENT, Op::kOpenForReading, kFileNotFound},
      {ENOENT, Op::kCreateForWriting, kPathNotFound},
      {ENOENT, Op::kClose, kPathNotFound},
      {ENOTDIR, Op::kOpenForReading, kPathNotFound},
      {ENAMETOOLONG, Op::kCreateForWriting, kPathNotFound},
      {ELOOP, Op::kOpenForReading, kPathNotFound},
      {EMFILE, Op::kOpenForReading, kTooManyOpenFiles},
      {ENFILE, Op::kCreateForWriting, kTooManyOpenFiles},
      {EACCES, Op::kCreateForWriting, kAccessDenied},
      {EPERM, Op::kOpenForReading, kAccessDenied},
      {EISDIR, Op::kOpenForReading, kAccessDenied},
      {ETXTBSY, Op::kCreateForWriting, kAccessDenied},
      {ENOSPC, Op::kWrite, kDiskFull},
      {EDQUOT, Op::kClose, kDiskFull},
      {EFBIG, Op::kWrite, kDiskFull},
      {EROFS, Op::kCreateForWriting, kDiskWriteProtected},
      {ENXIO, Op::kRead, kDriveNotReady},
      {ENODEV, Op::kOpenForReading, kDriveNotReady},
      {ENOMEDIUM, Op::kOpenForReading, kDriveNotReady},
      {EIO, Op::kRead, kDeviceReadFault},
      {EIO, Op::kWrite, kDeviceWriteFault},
      {EIO, Op::kClose, kDeviceWriteFault},
      {EIO, Op::kOpenForReading, kDeviceWriteFault},
      {EINVAL, Op::kRead, kHardwareFailure},
      {EBADF, Op::kWrite, kHardwareFailure},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each wrong row. The
  // operation is printed by its position in the enum, so kClose shows as 4.
  for (const Case& c : cases)
    EXPECT_EQ(ErrorNumberFor(c.operation, c.host_errno), c.number)
        << c.host_errno << " on operation " << static_cast<int>(c.operation);
}

}  // namespace
}  // namespace zymro
