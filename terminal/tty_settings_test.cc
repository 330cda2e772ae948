#include "terminal/tty_settings.h"

#include <gtest/gtest.h>

namespace zymro {
namespace {

// Settings as a shell leaves a terminal: lines edited and echoed, Enter made
// LF, flow control, the interrupt key on DEL and the erase key on Ctrl-H.
struct termios Cooked() {
  struct termios t = {};
  t.c_iflag = ICRNL | IXON | ISTRIP;
  t.c_oflag = OPOST | ONLCR;
  t.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  t.c_cc[VINTR] = 0x7f;
  t.c_cc[VQUIT] = 0x1c;
  t.c_cc[VSUSP] = 0x1a;
  t.c_cc[VERASE] = 0x08;
  t.c_cc[VEOF] = 0x04;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 5;
  return t;
}

TEST(TtySettings, RawKeysWithCtrlCTheBreakKeyAndTheFoundEraseKept) {
  const TtySettings s = MakeTtySettings(Cooked());
  EXPECT_EQ(s.raw.c_lflag & (ICANON | ECHO | IEXTEN), 0u);
  EXPECT_NE(s.raw.c_lflag & ISIG, 0u);  // Ctrl-C still raises the break
  EXPECT_EQ(s.raw.c_iflag & (IXON | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(s.raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(s.raw.c_cc[VINTR], 3);
  EXPECT_EQ(s.raw.c_cc[VQUIT], _POSIX_VDISABLE);  // Ctrl-\ and Ctrl-Z are bytes
  EXPECT_EQ(s.raw.c_cc[VSUSP], _POSIX_VDISABLE);
  EXPECT_EQ(s.raw.c_cc[VMIN], 1);  // a read waits for a byte
  EXPECT_EQ(s.raw.c_cc[VTIME], 0);
  EXPECT_EQ(s.found.c_lflag, Cooked().c_lflag);  // what is given back
  EXPECT_EQ(s.erase, 0x08);

  const struct {
    unsigned char found_erase;
    unsigned char erase;
  } erases[] = {{0x7f, 0x7f}, {_POSIX_VDISABLE, 0}, {3, 0}};
  for (const auto& c : erases) {
    struct termios t = Cooked();
    t.c_cc[VERASE] = c.found_erase;
    EXPECT_EQ(MakeTtySettings(t).erase, c.erase) << int{c.found_erase};
  }
}

// Line mode: lines edited and echoed, and CR and LF each ending a line
// whatever the found settings made of them, CR as LF and LF as CR.
TEST(TtySettings, LineSettingsKeepCrAndEndALineAtIt) {
  struct termios found = Cooked();
  found.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
  found.c_iflag |= IGNCR | IUTF8;
  found.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  for (const bool eight_bit : {false, true}) {
    const struct termios lines = MakeLineSettings(found, eight_bit);
    EXPECT_EQ(lines.c_iflag & (ICRNL | INLCR | IGNCR), ICRNL | INLCR);
    EXPECT_EQ(lines.c_cc[VEOL], '\r');
    EXPECT_EQ((lines.c_lflag & (ICANON | ECHO | ECHOCTL | ISIG)), ICANON | ECHO | ECHOCTL | ISIG);
    EXPECT_EQ(lines.c_cc[VINTR], 3);
    EXPECT_EQ(lines.c_cc[VERASE], 0x08);  // the found erase stays
    EXPECT_EQ((lines.c_iflag & IUTF8) != 0, !eight_bit);
    EXPECT_EQ(lines.c_oflag & (OPOST | ONLCR), OPOST | ONLCR);
  }
}

TEST(TtySettings, KeysTypedBeforeAreReadAsTyped) {
  const struct {
    tcflag_t iflag, lflag;
    unsigned char eof, byte, typed;
  } cases[] = {
      {ICRNL, ICANON, 4, '\n', '\r'},                  // Enter made LF
      {ICRNL | IGNCR, ICANON, 4, '\n', '\n'},          // a CR would have gone
      {0, ICANON, 4, '\n', '\n'},                      // LF typed as LF
      {ICRNL, ICANON, 4, 0, 4},                        // the end-of-file key
      {ICRNL, ICANON, _POSIX_VDISABLE, 0, 0},          // none: a NUL
      {ICRNL, 0, 4, 0, 0},                             // no line editing: a NUL
      {ICRNL, ICANON, 4, 'a', 'a'},
  };
  for (const auto& c : cases) {
    struct termios t = {};
    t.c_iflag = c.iflag;
    t.c_lflag = c.lflag;
    t.c_cc[VEOF] = c.eof;
    EXPECT_EQ(AsTyped(t, c.byte), c.typed) << int{c.byte} << " " << c.iflag << " " << c.lflag;
  }
}

}  // namespace
}  // namespace zymro
