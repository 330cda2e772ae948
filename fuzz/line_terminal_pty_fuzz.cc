// Line mode on a real terminal: a LineTerminal opened on the slave side of a
// fresh pseudo-terminal, what is typed written on the master side, and the
// answers read back through the kernel's own line editing, against a plain
// model of the line rules:
//   - a line ends at CR, at LF or at a CR LF pair (the LF right after a CR
//     ends no line of its own);
//   - DEL erases the character before it (the kernel's editing does that);
//   - a key sent as a sequence gives nothing, a keypad key in application
//     mode its character;
//   - EOF (Ctrl-D) within a line hands the part typed so far over and the
//     line goes on; on an empty part within a line it ends the line; at the
//     start of a line it ends the input;
//   - an answer keeps kLineEditorLimit characters;
//   - the break key (SIGINT) pressed after some answers: the next key read
//     is kWoken, and the break is taken once.
// Besides the answers it checks that each question goes out once and in
// order, and that the terminal's settings are given back exactly as found
// (the fuzzer varies them).
//
// The fuzzer's first byte picks the found settings; then come pairs of
// bytes, each one thing typed. Only bytes the line editing does not take
// for itself are typed (no Ctrl-C, Ctrl-U, Ctrl-S and the like), so that
// the model stays that of the line rules.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "terminal/line_terminal.h"
#include "terminal/terminal.h"
#include "terminal/terminal_hold.h"

namespace {

// The line terminal holds the ending signals while it is open, so an abort
// ends the process by the product's own handler and libFuzzer never reports
// it: the check that failed says so first.
const std::uint8_t* g_input = nullptr;
std::size_t g_input_size = 0;
[[noreturn]] void Fail(int line) {
  for (std::size_t i = 0; i < g_input_size; ++i) std::fprintf(stderr, "%02x", g_input[i]);
  std::fprintf(stderr, "\n");
  char text[64];
  const int n =
      std::snprintf(text, sizeof text, "line_terminal_pty_fuzz: check at line %d failed\n", line);
  if (n > 0) (void)!::write(2, text, static_cast<std::size_t>(n));
  std::abort();
}

constexpr std::size_t kMostLineBytes = 200;    // well inside the kernel's 4095
constexpr std::size_t kMostTypedBytes = 3000;  // inside its input buffer

// What was typed, and the answers the model expects.
struct Typing {
  std::string bytes;
  std::vector<std::string> answers;
  int break_after = -1;  // the answers read before the break key, if pressed
};

Typing Type(const std::uint8_t* data, std::size_t size) {
  static const char* const kSequences[] = {
      "\x1b[A",  "\x1b[1;5C",  "\x1b[3~",   "\x1bOP",       "\x1b[15;2~", "\x1bx",    "\x1b\x1b[B",
      "\x1b[3$", "\x1b]0;t\a", "\x1b[M !!", "\x1b[<0;1;2M", "\x1b[I",     "\x1b[13u", "\x1b[97;5u"};
  constexpr int kSequenceCount = sizeof kSequences / sizeof kSequences[0];
  static const char kKeypadFinals[] = "pqrstuvwxynkmjolX";
  static const char kKeypadKeys[] = "0123456789.+-*/,=";
  Typing t;
  // The line being typed: the characters it gives, and how much of it the
  // kernel still holds (the part after the last EOF), whose last thing DEL
  // may erase only when it is a character of one byte.
  std::string answer;
  std::vector<bool> held_one_byte_chars;  // per thing held: a one-byte character
  std::vector<std::size_t> held_sizes;
  std::size_t line_bytes = 0;
  bool handed_over = false;  // part of the line went to the program already
  bool after_cr = false;
  // Whether the line now being typed began right after a CR: a line whose
  // every byte was erased hands the program nothing, so an LF then reaches
  // it right after that CR and is the second half of a CR LF pair.
  bool line_began_after_cr = false;
  auto end_line = [&] {
    t.answers.push_back(answer.substr(0, zymro::kLineEditorLimit));
    answer.clear();
    held_one_byte_chars.clear();
    held_sizes.clear();
    line_bytes = 0;
    handed_over = false;
  };
  auto hold = [&](const std::string& bytes, bool one_byte_char) {
    t.bytes += bytes;
    line_bytes += bytes.size();
    held_one_byte_chars.push_back(one_byte_char);
    held_sizes.push_back(bytes.size());
  };
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    if (t.bytes.size() + 16 > kMostTypedBytes) break;
    const std::uint8_t kind = data[i];
    const std::uint8_t value = data[i + 1];
    bool ended_with_cr = false;
    switch (kind % 8) {
      case 0:
      case 1:
      case 2: {  // a printable ASCII character, but '#', which marks the questions
        char c = static_cast<char>(32 + value % 95);
        if (c == '#') c = '$';
        hold(std::string(1, c), true);
        answer += c;
        break;
      }
      case 3:  // a key sent as a sequence
        hold(kSequences[value % kSequenceCount], false);
        break;
      case 4: {  // a keypad key in application mode
        const int at = value % 17;
        hold(std::string("\x1bO") + kKeypadFinals[at], false);
        answer += kKeypadKeys[at];
        break;
      }
      case 5:  // DEL, after a character of one byte the kernel still holds
        if (held_one_byte_chars.empty() || !held_one_byte_chars.back()) continue;  // nothing typed
        t.bytes += '\x7f';
        held_one_byte_chars.pop_back();
        line_bytes -= held_sizes.back();
        held_sizes.pop_back();
        answer.pop_back();
        if (held_sizes.empty() && !handed_over) ended_with_cr = line_began_after_cr;
        break;
      case 6: {  // a line end: CR, LF or CR LF; or, rarely, the break key
        if (value >= 250) {
          t.break_after = static_cast<int>(t.answers.size());
          return t;  // nothing typed after it is read
        }
        static const char* const kEnds[] = {"\r", "\n", "\r\n"};
        const std::string end = kEnds[value % 3];
        t.bytes += end;
        // An LF right after a CR is the second half of one line end.
        if (!(after_cr && end == "\n")) end_line();
        ended_with_cr = end == "\r";
        break;
      }
      default:  // EOF
        t.bytes += '\x04';
        if (!held_sizes.empty()) {
          handed_over = true;  // the part so far goes over; the line goes on
          held_one_byte_chars.clear();
          held_sizes.clear();
        } else if (handed_over) {
          end_line();
        } else {
          return t;  // the input ends: nothing after counts
        }
        break;
    }
    after_cr = ended_with_cr;
    if (held_sizes.empty() && !handed_over) line_began_after_cr = after_cr;
    if (line_bytes > kMostLineBytes) {
      t.bytes += '\r';
      end_line();
      after_cr = true;
    }
  }
  // The input ends: an EOF hands over what the kernel holds, the next ends
  // the line, the last the input.
  if (!held_sizes.empty()) {
    t.bytes += '\x04';
    handed_over = true;
  }
  if (handed_over) {
    t.bytes += '\x04';
    end_line();
  }
  t.bytes += '\x04';
  return t;
}

// The settings the terminal is found in: a fresh pseudo-terminal's, with
// some flags and keys changed as the fuzzer says (none that changes the
// line rules the model follows).
void VarySettings(struct termios& found, std::uint8_t how) {
  if (how & 1) found.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
  if (how & 2) found.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL | ISIG);
  if (how & 4) found.c_cc[VINTR] = 0x18;
  if (how & 8) found.c_cc[VEOL] = _POSIX_VDISABLE;
  if (how & 16) found.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
  if (how & 32) found.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  if (how & 64) found.c_iflag |= IUTF8;
  if (how & 128) found.c_lflag &= ~static_cast<tcflag_t>(ICANON);
}

bool SameSettings(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Writes every byte, or aborts.
void WriteAll(int fd, const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) Fail(__LINE__);
    at += static_cast<std::size_t>(n);
  }
}

void Ask(zymro::LineTerminal& terminal, int number) {
  static zymro::Screen screen;
  const std::string question = "\n#" + std::to_string(number) + ": ";
  screen.written_length = static_cast<int>(question.size());
  std::memcpy(screen.written, question.data(), question.size());
  terminal.Present(screen);
}

// The console echoes an answer after its Enter; the terminal showed it
// already, so it is not written again.
void EchoAnswer(zymro::LineTerminal& terminal, const std::string& answer) {
  static zymro::Screen screen;
  const std::string echo = answer + "\n";
  const std::size_t length = echo.size() < zymro::Screen::kWrittenCapacity
                                 ? echo.size()
                                 : static_cast<std::size_t>(zymro::Screen::kWrittenCapacity);
  screen.written_length = static_cast<int>(length);
  std::memcpy(screen.written, echo.data(), length);
  terminal.Present(screen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_input = data;
  g_input_size = size;
  if (size == 0) return 0;
  const Typing typing = Type(data + 1, size - 1);

  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) Fail(__LINE__);
  const char* slave_name = ::ptsname(master);
  if (slave_name == nullptr) Fail(__LINE__);
  const std::string slave_path = slave_name;
  // A descriptor of the test's own keeps the settings to compare.
  const int slave = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) Fail(__LINE__);
  struct termios found;
  if (::tcgetattr(slave, &found) != 0) Fail(__LINE__);
  VarySettings(found, data[0]);
  if (::tcsetattr(slave, TCSANOW, &found) != 0 || ::tcgetattr(slave, &found) != 0) Fail(__LINE__);

  // What the terminal shows, read off the master side as it comes, so that
  // its output never fills up.
  std::string shown;
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) return;  // EIO once every slave descriptor is closed
      shown.append(buffer, static_cast<std::size_t>(n));
    }
  });

  // The terminal takes the ending signals while it is open; libFuzzer's own
  // handlers go back in place for the ones it needs (its timer's SIGALRM,
  // the crashes), or its timer would end the process and a crash go unsaid.
  constexpr int kFuzzerSignals[] = {SIGALRM, SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE};
  struct sigaction fuzzer_handlers[sizeof kFuzzerSignals / sizeof kFuzzerSignals[0]];
  for (std::size_t k = 0; k < sizeof kFuzzerSignals / sizeof kFuzzerSignals[0]; ++k)
    ::sigaction(kFuzzerSignals[k], nullptr, &fuzzer_handlers[k]);
  zymro::LineTerminal terminal;
  if (terminal.Open(slave_path.c_str()) != 0) Fail(__LINE__);
  for (std::size_t k = 0; k < sizeof kFuzzerSignals / sizeof kFuzzerSignals[0]; ++k)
    ::sigaction(kFuzzerSignals[k], &fuzzer_handlers[k], nullptr);
  WriteAll(master, typing.bytes);

  std::vector<std::string> answers;
  std::string open;
  int asked = 0;
  Ask(terminal, asked++);
  for (;;) {
    if (static_cast<int>(answers.size()) == typing.break_after) {
      ::raise(SIGINT);
      if (terminal.ReadKey() != zymro::kWoken || !terminal.TakeBreak() || terminal.TakeBreak())
        Fail(__LINE__);
      break;
    }
    const int key = terminal.ReadKey();
    if (key == zymro::kInputEnded) break;
    if (key == 13) {
      answers.push_back(open);
      EchoAnswer(terminal, open);
      open.clear();
      Ask(terminal, asked++);
    } else if (key >= 32 && key <= 255) {
      open += static_cast<char>(key);
    } else {
      Fail(__LINE__);  // a line gives characters and Enter, nothing else
    }
  }
  if (answers != typing.answers) Fail(__LINE__);
  terminal.Restore();
  for (std::size_t k = 0; k < sizeof kFuzzerSignals / sizeof kFuzzerSignals[0]; ++k)
    ::sigaction(kFuzzerSignals[k], &fuzzer_handlers[k], nullptr);

  struct termios after;
  if (::tcgetattr(slave, &after) != 0 || !SameSettings(found, after)) Fail(__LINE__);

  // The terminal keeps its descriptor for the signals' way out; the run
  // ends here, so every descriptor of the slave is closed.
  struct stat slave_node;
  if (::fstat(slave, &slave_node) != 0) Fail(__LINE__);
  for (int fd = 3; fd < 1024; ++fd) {
    struct stat node;
    if (fd != slave && ::fstat(fd, &node) == 0 && S_ISCHR(node.st_mode) &&
        node.st_rdev == slave_node.st_rdev)
      ::close(fd);
  }
  ::close(slave);
  reader.join();
  ::close(master);

  // Each question went out once and in order, but the one the break came
  // before, which is never sent; the typing holds no '#'.
  const int sent = typing.break_after >= 0 ? asked - 1 : asked;
  std::size_t at = 0;
  for (int number = 0; number < sent; ++number) {
    const std::string mark = "#" + std::to_string(number) + ": ";
    at = shown.find(mark, at);
    if (at == std::string::npos) Fail(__LINE__);
    at += mark.size();
  }
  if (shown.find('#', at) != std::string::npos) Fail(__LINE__);
  zymro::ResetTerminalHoldForTest();
  return 0;
}
