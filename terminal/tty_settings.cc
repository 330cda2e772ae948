/*
 * Opens the terminal and reads its settings, derives from copies of them the two modes a run can
 * hold it in, and maps bytes typed under the found settings back to their keys; nothing here
 * changes the terminal itself.
 */
#include "terminal/tty_settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zymro {

int OpenControllingTerminal(int& fd, struct termios& found, const char* path, int descriptor) {
  // The duplicate takes the lowest free number from 3 up, so it cannot land on a closed standard
  // stream.
  fd = path != nullptr ? ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC)
                       : ::fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (fd < 0) return errno;
  int got;
  do {
    got = ::tcgetattr(fd, &found);
  } while (got != 0 && errno == EINTR);
  if (got == 0) return 0;
  // Kept before the close, which may change errno.
  const int error = errno;
  ::close(fd);
  fd = -1;
  return error;
}

TtySettings MakeTtySettings(const struct termios& found) {
  TtySettings settings{found, found, 0};
  struct termios& raw = settings.raw;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  // ISIG makes VQUIT and VSUSP raise signals as well as VINTR, so those two are disabled below.
  raw.c_lflag |= ISIG;
  // Ctrl-C is the break key whatever the found interrupt character is; the
  // found erase character stays an erase key.
  raw.c_cc[VINTR] = 3;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  const unsigned char erase = found.c_cc[VERASE];
  settings.erase = erase == _POSIX_VDISABLE || erase == 3 ? 0 : erase;
  return settings;
}

struct termios MakeLineSettings(const struct termios& found, bool eight_bit) {
  struct termios lines = found;
  lines.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ISIG;
  lines.c_cc[VINTR] = 3;
  lines.c_cc[VEOL] = '\r';
  lines.c_iflag |= IUTF8;
  if (eight_bit) lines.c_iflag &= ~static_cast<tcflag_t>(IUTF8);
  lines.c_iflag |= ICRNL | INLCR;
  // IGNCR would drop a CR before ICRNL could make it LF, and Enter would end no line.
  lines.c_iflag &= ~static_cast<tcflag_t>(IGNCR);
  lines.c_oflag |= OPOST | ONLCR;
  return lines;
}

unsigned char AsTyped(const struct termios& found, unsigned char byte) {
  // Under IGNCR no CR got through, so an LF was typed as LF.
  if (byte == '\n' && (found.c_iflag & ICRNL) != 0 && (found.c_iflag & IGNCR) == 0) return '\r';
  if (byte == 0 && (found.c_lflag & ICANON) != 0 && found.c_cc[VEOF] != _POSIX_VDISABLE)
    return found.c_cc[VEOF];
  return byte;
}

}  // namespace zymro
