/*
 * Translates a host errno into an error number with one switch and no state. The operation matters
 * only for ENOENT and EIO.
 */
#include "files/file_errors.h"

#include <cerrno>

namespace zymro {

int ErrorNumberFor(FileOperation operation, int host_errno) {
  switch (host_errno) {
    case ENOENT:
      // A missing name to create means a missing directory.
      return operation == FileOperation::kOpenForReading ? kFileNotFound : kPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EROFS:
      return kDiskWriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return kDriveNotReady;
    // Changing directory counts as a read here, giving 161, while a failed open for reading gives
    // 160.
    case EIO:
      return operation == FileOperation::kRead || operation == FileOperation::kChangeDirectory
                 ? kDeviceReadFault
                 : kDeviceWriteFault;
    // An errno of 0 also lands here and gives 162, so call this only after a failure.
    default:
      return kHardwareFailure;
  }
}

}  // namespace zymro
