// The error numbers of the file operations, and the host errors they stand
// for. Every text-file operation returns one of them, 0 for success:
//     2 kFileNotFound          open for reading: no such file, or several
//                              that differ from the name only in letter case
//     3 kPathNotFound          a directory in the name is missing, or the
//                              name cannot be resolved (ENOTDIR,
//                              ENAMETOOLONG, ELOOP)
//     4 kTooManyOpenFiles      EMFILE, ENFILE
//     5 kAccessDenied          EACCES, EPERM, a directory where a file should
//                              be (EISDIR), a file busy (ETXTBSY), an output
//                              locked by another run or open as an input
//   101 kDiskFull              ENOSPC, EDQUOT, EFBIG, or a block write that
//                              stored fewer bytes than asked
//   103 kFileNotOpen           close of a file that is not open
//   104 kFileNotOpenForInput   read from a file not open for reading
//   105 kFileNotOpenForOutput  write to a file not open for writing
//   150 kDiskWriteProtected    EROFS
//   152 kDriveNotReady         ENXIO, ENODEV, ENOMEDIUM
//   160 kDeviceWriteFault      EIO on anything but a read
//   161 kDeviceReadFault       EIO on a read
//   162 kHardwareFailure       any other host error
#pragma once

namespace zymro {

constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kDiskFull = 101;
constexpr int kFileNotOpen = 103;
constexpr int kFileNotOpenForInput = 104;
constexpr int kFileNotOpenForOutput = 105;
constexpr int kDiskWriteProtected = 150;
constexpr int kDriveNotReady = 152;
constexpr int kDeviceWriteFault = 160;
constexpr int kDeviceReadFault = 161;
constexpr int kHardwareFailure = 162;

// Not a DOS error: the output's name no longer leads to the file written
// (removed or renamed during the run). The run ends with exit code 1 and the
// reason, without a report line.
constexpr int kOutputLost = 1000;

// What a host errno means as an error number, for each kind of operation.
// kChangeDirectory is the change to the directory named on the command line.
enum class FileOperation {
  kOpenForReading,
  kCreateForWriting,
  kRead,
  kWrite,
  kClose,
  kChangeDirectory
};
int ErrorNumberFor(FileOperation operation, int host_errno);

}  // namespace zymro
