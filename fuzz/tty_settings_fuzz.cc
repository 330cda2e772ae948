// Makes the screen's raw settings from any settings a terminal may be found
// in, and reads typed-ahead bytes through them, and checks both against a
// plain model of the rules: the raw settings have no echo, no line editing,
// no flow control and no translation of input or output; the signals' keys
// stay on with Ctrl-C the interrupt key and no quit or suspend key; a read
// waits for one byte; everything else is as found. The erase key kept is the
// found one, unless it is disabled or Ctrl-C. A byte typed ahead comes back
// as typed: LF as CR where the found settings turned Enter into LF, NUL as
// the end-of-file key where they were canonical and had one.
//
// Line mode's settings from the same: lines edited by the terminal and
// echoed (control keys shown as ^X, an erase and a kill erasing on the
// screen), the signals' keys on with Ctrl-C the interrupt key, CR made LF
// and LF made CR (which ends a line too, VEOL), output translated (LF to CR
// LF), an erase of a whole UTF-8 character unless the set is one of one byte
// a character; everything else as found.
//
// The input: the found settings' bytes (a struct termios; missing ones 0),
// then the bytes typed ahead; the first of those says whether the set is one
// of one byte a character (its low bit).
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "terminal/tty_settings.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  struct termios found;
  std::memset(&found, 0, sizeof found);
  std::memcpy(&found, data, size < sizeof found ? size : sizeof found);
  const zymro::TtySettings settings = zymro::MakeTtySettings(found);
  Check(std::memcmp(&settings.found, &found, sizeof found) == 0);

  const struct termios& raw = settings.raw;
  const tcflag_t off_in = IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP;
  const tcflag_t off_local = ICANON | ECHO | ECHONL | IEXTEN;
  Check(raw.c_iflag == (found.c_iflag & ~off_in));
  Check(raw.c_oflag == (found.c_oflag & ~static_cast<tcflag_t>(OPOST)));
  Check(raw.c_lflag == ((found.c_lflag & ~off_local) | ISIG));
  Check(raw.c_cflag == found.c_cflag);
  Check(cfgetispeed(&raw) == cfgetispeed(&found) && cfgetospeed(&raw) == cfgetospeed(&found));
  for (int key = 0; key < NCCS; ++key) {
    cc_t expected = found.c_cc[key];
    if (key == VINTR) expected = 3;
    if (key == VQUIT || key == VSUSP) expected = _POSIX_VDISABLE;
    if (key == VMIN) expected = 1;
    if (key == VTIME) expected = 0;
    Check(raw.c_cc[key] == expected);
  }
  const cc_t erase = found.c_cc[VERASE];
  Check(settings.erase == (erase == _POSIX_VDISABLE || erase == 3 ? 0 : erase));

  const bool eight_bit = size > sizeof found && (data[sizeof found] & 1) != 0;
  const struct termios lines = zymro::MakeLineSettings(found, eight_bit);
  const tcflag_t on_local = ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ISIG;
  tcflag_t iflag = (found.c_iflag | ICRNL | INLCR) & ~static_cast<tcflag_t>(IGNCR);
  iflag = eight_bit ? iflag & ~static_cast<tcflag_t>(IUTF8) : iflag | IUTF8;
  Check(lines.c_iflag == iflag);
  Check(lines.c_oflag == (found.c_oflag | OPOST | ONLCR));
  Check(lines.c_lflag == (found.c_lflag | on_local));
  Check(lines.c_cflag == found.c_cflag);
  Check(cfgetispeed(&lines) == cfgetispeed(&found) && cfgetospeed(&lines) == cfgetospeed(&found));
  for (int key = 0; key < NCCS; ++key) {
    cc_t expected = found.c_cc[key];
    if (key == VINTR) expected = 3;
    if (key == VEOL) expected = '\r';
    Check(lines.c_cc[key] == expected);
  }

  const bool enter_made_lf = (found.c_iflag & ICRNL) != 0 && (found.c_iflag & IGNCR) == 0;
  const bool eof_made_nul = (found.c_lflag & ICANON) != 0 && found.c_cc[VEOF] != _POSIX_VDISABLE;
  for (std::size_t i = sizeof found; i < size; ++i) {
    const unsigned char byte = data[i];
    unsigned char expected = byte;
    if (byte == '\n' && enter_made_lf) expected = '\r';
    if (byte == 0 && eof_made_nul) expected = found.c_cc[VEOF];
    Check(zymro::AsTyped(found, byte) == expected);
  }
  return 0;
}
