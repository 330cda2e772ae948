/*
 * Runs a program on a pseudo-terminal and mirrors what it draws in a libvterm emulator, so that
 * tests can look at cells, cursor, settings and exit state. The constructor makes the capture
 * files, opens the terminal, sets up the emulator and then forks; the child connects its streams,
 * changes folder, may split into a shell and a job, and execs. The parent has no reader thread:
 * output moves only when a waiting method calls Pump, which reads the terminal and passes the
 * bytes to Feed. Screen and cursor queries therefore show the state at the last Pump, and a test
 * has to wait before it looks.
 */
#include "tests/harness/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/cp437.h"

namespace zymro::testing {
namespace {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The four-byte form is built here and smaller characters go to EncodeUtf8. U+1F600, for example,
// gives F0 9F 98 80: the top three bits go in the first byte, then six bits in each of the others.
void AppendUtf8(std::string& out, char32_t c) {
  unsigned char bytes[4];
  int n;
  if (c >= 0x10000) {
    bytes[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
    bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    bytes[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    n = 4;
  } else {
    n = EncodeUtf8(c, bytes);
  }
  out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
}

// The shell-like parent of a job-control session: what fg and bg asked.
volatile sig_atomic_t g_fg_asked = 0;
// Both flags are written by a signal handler while RunShell's loop polls them, hence volatile
// sig_atomic_t. Two requests that arrive before one poll count as one.
volatile sig_atomic_t g_bg_asked = 0;
void OnFgAsked(int) { g_fg_asked = 1; }
void OnBgAsked(int) { g_bg_asked = 1; }

// Plays an interactive shell with job control for one job, as its parent.
[[noreturn]] void RunShell(pid_t job, bool background, const std::string& job_path) {
  ::setpgid(job, job);
  // The job makes the same calls for itself in BecomeJob. Whichever process runs first, the group
  // exists and has the terminal before either goes on.
  if (!background) ::tcsetpgrp(0, job);
  {
    // The pid is written under another name and renamed once the inner block has closed the
    // stream, so a reader of job_path finds either no file or the whole number.
    std::ofstream out(job_path + ".tmp");
    out << job;
  }
  ::rename((job_path + ".tmp").c_str(), job_path.c_str());
  int status = 0;
  for (;;) {
    // WUNTRACED reports stops as well as the end. WNOHANG returns 0 when nothing has changed,
    // which lets the loop go on to the two flags.
    pid_t done = ::waitpid(job, &status, WUNTRACED | WNOHANG);
    if (done == job) {
      if (WIFSTOPPED(status)) {
        ::tcsetpgrp(0, ::getpgrp());  // the shell has the terminal again
      } else {
        break;
      }
    }
    // The terminal is handed over before SIGCONT. In the other order the job could wake in the
    // background and be stopped again at its first read.
    if (g_fg_asked) {
      g_fg_asked = 0;
      ::tcsetpgrp(0, job);
      ::kill(-job, SIGCONT);
    }
    // The job is continued without being given the terminal, so it runs on as a background group.
    if (g_bg_asked) {
      g_bg_asked = 0;
      ::kill(-job, SIGCONT);
    }
    ::usleep(2000);
  }
  ::tcsetpgrp(0, ::getpgrp());
  // The shell dies of the signal that killed the job, so that Reap, which waits for the shell and
  // not for the job, records that signal. The exit below is reached for a normal end, or if the
  // signal did not kill.
  if (WIFSIGNALED(status)) {
    ::signal(WTERMSIG(status), SIG_DFL);
    ::kill(::getpid(), WTERMSIG(status));
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
}

// ---- Starting the program -------------------------------------------------
// What the child does between fork and exec.

// Standard input, output and error: the terminal, or the capture files.
void ConnectStreams(int slave, const SessionOptions& options, const std::string& in_path,
                    const std::string& out_path, const std::string& err_path) {
  // setsid leaves the child in a session with no controlling terminal; login_tty in the other
  // branch also starts a session, but makes the slave its controlling terminal and its streams 0
  // to 2.
  if (options.no_terminal) {
    ::close(slave);
    ::setsid();
    int null_in = ::open(in_path.c_str(), O_RDONLY);
    ::dup2(null_in, 0);
  } else {
    ::login_tty(slave);
    // Only descriptor 0 is replaced. The controlling terminal stays, so the program can still
    // reach it through /dev/tty.
    if (!options.stdin_from_terminal) {
      int in = ::open(in_path.c_str(), O_RDONLY);
      ::dup2(in, 0);
      ::close(in);
    }
  }
  // Descriptors 1 and 2 go to files in both cases, so the emulator sees only what is written to
  // the terminal through some other descriptor.
  int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(out, 1);
  ::dup2(err, 2);
}

// With job_control or as_job: forks, and the parent stays behind as the shell
// while the child goes on as the job in a process group of its own.
void BecomeJob(const SessionOptions& options, const std::string& job_path) {
  // The dispositions are set before the fork so that both processes start with them. With SIGTTOU
  // ignored, a tcsetpgrp from a background group goes through instead of stopping the caller. The
  // job puts all three back to the default, because an ignored signal would stay ignored across
  // exec.
  if (options.job_control) {
    ::signal(SIGTTOU, SIG_IGN);
    ::signal(SIGUSR1, OnFgAsked);
    ::signal(SIGUSR2, OnBgAsked);
    pid_t job = ::fork();
    // RunShell does not return, so only the job goes on to ExecProgram.
    if (job > 0) RunShell(job, options.background, job_path);
    ::setpgid(0, 0);
    if (!options.background) ::tcsetpgrp(0, ::getpid());
    ::signal(SIGTTOU, SIG_DFL);
    ::signal(SIGUSR1, SIG_DFL);
    ::signal(SIGUSR2, SIG_DFL);
  } else if (options.as_job) {
    pid_t job = ::fork();
    if (job > 0) {
      // The parent plays the shell: it waits and passes the end on.
      ::setpgid(job, job);
      int status = 0;
      // Without WUNTRACED a stop of the job is not reported here: this parent stays asleep until
      // the job ends, and only an interrupted wait is repeated.
      while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
      }
      if (WIFSIGNALED(status)) {
        ::signal(WTERMSIG(status), SIG_DFL);
        ::kill(::getpid(), WTERMSIG(status));
      }
      ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
    }
    ::setpgid(0, 0);
    ::signal(SIGTTOU, SIG_IGN);
    ::tcsetpgrp(0, ::getpid());
    ::signal(SIGTTOU, SIG_DFL);
  }
}

[[noreturn]] void ExecProgram(const std::vector<std::string>& argv, const SessionOptions& options) {
  // The emulator reading the terminal back is an xterm that takes UTF-8,
  // whatever the tests were started from (the programs take the terminal's
  // character set from the locale); a test sets another type or locale
  // through its environment.
  ::setenv("TERM", "xterm", 1);
  ::setenv("LC_ALL", "C.UTF-8", 1);
  // These come after the two defaults, so a test's entry wins over them. putenv keeps the pointer
  // it is given, which is good here because options lives until exec replaces the process.
  for (const std::string& entry : options.environment) {
    if (entry.find('=') == std::string::npos)
      ::unsetenv(entry.c_str());
    else
      ::putenv(const_cast<char*>(entry.c_str()));
  }
  // execv wants an array that ends in a null pointer, and it does not search PATH, so the first
  // argument has to be a path. A relative one is resolved in the session's folder, since chdir
  // came earlier.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

}  // namespace

// The environment variable wins over the folder compiled in.
std::string ProgramPath(const std::string& name) {
  const char* dir = std::getenv("ZYMRO_BUILD_DIR");
  return std::string(dir != nullptr ? dir : ZYMRO_DEFAULT_BUILD_DIR) + "/" + name;
}

TestLocale LocaleOf(const std::string& charmap, bool fresh_name) {
  // The installed ones, by their normalised names ("de_DE.iso88591").
  if (!fresh_name && charmap == "ISO-8859-1") {
    if (FILE* pipe = ::popen("locale -a 2>/dev/null", "r")) {
      char line[256];
      std::string found;
      while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string name(line);
        if (!name.empty() && name.back() == '\n') name.pop_back();
        // The suffix has nine characters: in "de_DE.iso88591", 14 long, it starts at index 5. The
        // first match is kept, but the loop reads on to the end of the list.
        if (found.empty() && name.size() > 9 && name.compare(name.size() - 9, 9, ".iso88591") == 0)
          found = name;
      }
      ::pclose(pipe);
      if (!found.empty()) return {{"LC_ALL=" + found}, ""};
    }
  }
  // One made for the tests of this process, in a folder removed at its end.
  struct Folder {
    std::string path;
    ~Folder() {
      if (!path.empty()) (void)!std::system(("rm -rf '" + path + "'").c_str());
    }
  };
  // Being static, the folder is shared by all calls, and its destructor removes it when the
  // process exits normally. While path is empty there is nothing to remove.
  static Folder folder;
  if (folder.path.empty()) {
    char made[] = "/tmp/zymro-locales-XXXXXX";
    // mkdtemp writes the name into the array itself. On failure path stays empty, so the next call
    // tries again.
    if (::mkdtemp(made) == nullptr) return {{}, "mkdtemp failed"};
    folder.path = made;
  }
  const std::string name = "zz_ZZ";
  // Each charmap has its own subfolder, so the same locale name can serve several sets, told apart
  // by LOCPATH. A locale made by an earlier call is used again.
  const std::string dir = folder.path + "/" + charmap;
  const std::string command = "mkdir -p '" + dir + "' && localedef -i C -f '" + charmap + "' '" +
                              dir + "/" + name + "' >/dev/null 2>&1";
  // localedef fails with a warning for a set whose bytes below 128 are not
  // all ASCII (SHIFT_JIS) and makes the locale all the same: what counts is
  // that it is there.
  if (::access((dir + "/" + name).c_str(), F_OK) != 0) (void)!std::system(command.c_str());
  if (::access((dir + "/" + name).c_str(), F_OK) != 0)
    return {{}, "no " + charmap + " locale is installed, and localedef could not make one"
                " (the locales package holds what it needs)"};
  return {{"LC_ALL=" + name, "LOCPATH=" + dir}, ""};
}

// Byte 0 becomes a space; every other byte is looked up in kCp437.
std::string Utf8FromCp437(const std::string& bytes) {
  std::string out;
  for (unsigned char b : bytes) AppendUtf8(out, b == 0 ? U' ' : kCp437[b]);
  return out;
}

// ---- PtySession ----------------------------------------------------------

PtySession::PtySession(const std::string& directory, const std::vector<std::string>& argv,
                       const SessionOptions& options) {
  MakeCaptureFiles(options);
  // Feed reads both of these modes, so they must be set before TypeAhead pumps the first output.
  latin1_ = options.latin1_terminal;
  no_background_erase_ = options.no_background_erase;
  const int slave = OpenTerminal(options);
  vterm_ = vterm_new(options.rows, options.columns);
  vterm_set_utf8(vterm_, 1);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_reset(screen_, 1);
  // The slave is still open here and the program not yet started, so the keys wait in the
  // terminal's input queue for it.
  if (!options.typed_ahead.empty()) TypeAhead(options.typed_ahead);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // The child gives up its copy of the master first. If it kept one, closing the parent's in
  // HangUp would not hang up the terminal.
  if (pid_ == 0) {
    ::close(master_);
    ConnectStreams(slave, options, in_path_, out_path_, err_path_);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    BecomeJob(options, job_path_);
    ExecProgram(argv, options);
  }
  ::close(slave);
}

// The files that take the program's standard streams, and the job's pid.
void PtySession::MakeCaptureFiles(const SessionOptions& options) {
  char capture[] = "/tmp/zymro-capture-XXXXXX";
  if (::mkdtemp(capture) == nullptr) throw std::runtime_error("mkdtemp failed");
  out_path_ = std::string(capture) + "/stdout";
  err_path_ = std::string(capture) + "/stderr";
  in_path_ = std::string(capture) + "/stdin";
  job_path_ = std::string(capture) + "/job";
  // The stream is closed when this method returns, before the fork, so the child finds all the
  // bytes in the file.
  std::ofstream in(in_path_, std::ios::binary);
  in << options.stdin_bytes;
}

// The pseudo-terminal at the window size, with the control characters asked
// for; its settings as they were before the start. Returns the program's end.
int PtySession::OpenTerminal(const SessionOptions& options) {
  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  int slave = -1;
  if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0)
    throw std::runtime_error("openpty failed");
  // The characters are set before before_ and stty_before_ are taken, so SettingsRestored treats
  // them as part of the original settings.
  if (!options.control_characters.empty()) {
    struct termios settings;
    ::tcgetattr(slave, &settings);
    for (auto [index, value] : options.control_characters) settings.c_cc[index] = value;
    ::tcsetattr(slave, TCSANOW, &settings);
  }
  ::tcgetattr(master_, &before_);
  stty_before_ = SttyG();
  return slave;
}

PtySession::~PtySession() {
  // No test may have asked for the job's pid, so the file is tried once, without waiting. Sessions
  // without job_control have no such file and get -1.
  if (job_pid_ <= 0) {
    std::ifstream in(job_path_);
    if (!(in >> job_pid_)) job_pid_ = -1;
  }
  // The job's whole group is killed first. pid_ is then only the shell, and killing that alone
  // would leave the job running.
  if (!exited_ && job_pid_ > 0) ::kill(-job_pid_, SIGKILL);
  if (!exited_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    // A blocking wait is fine here, as SIGKILL can be neither caught nor ignored.
    Reap(true);
  }
  if (master_ >= 0) ::close(master_);
  if (vterm_ != nullptr) vterm_free(vterm_);
  std::string dir = out_path_.substr(0, out_path_.rfind('/'));
  std::string command = "rm -rf '" + dir + "'";
  (void)!std::system(command.c_str());
}

void PtySession::TypeAhead(const std::string& bytes) {
  Type(bytes);
  // The echo comes once the line discipline has taken the bytes.
  Settle(100);
  // Only the records are reset. The echo stays on the emulator's screen, as it would at a shell
  // prompt.
  output_.clear();
  bytes_received_ = 0;
  fresh_rows_ = 0;
  after_fresh_row_ = false;
}

// The terminal may take only part of the bytes, so the loop goes on from where the write ended. An
// error other than EINTR drops the rest without a report.
void PtySession::Type(const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(master_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// Takes at most one buffer of 8192 bytes. False means either silence or a closed terminal; callers
// look at exited_ to tell them apart.
bool PtySession::Pump(int timeout_ms) {
  struct pollfd ready = {master_, POLLIN, 0};
  int n = ::poll(&ready, 1, timeout_ms);
  // An interrupted poll counts as a time-out too. After HangUp the descriptor is -1, which poll
  // ignores, so the call just waits out its time.
  if (n <= 0) return false;
  char buffer[8192];
  ssize_t got = ::read(master_, buffer, sizeof buffer);
  if (got <= 0) {
    // The program closed the terminal; nothing more will come.
    Reap(false);
    // On a closed terminal poll returns at once, so without this pause callers would spin until
    // the exit status is there.
    if (!exited_) ::usleep(1000);
    return false;
  }
  bytes_received_ += got;
  Feed(buffer, static_cast<std::size_t>(got));
  return true;
}

void PtySession::Feed(const char* sent, std::size_t sent_length) {
  // The autowrap sequences are five bytes long and may be split between two reads. With 100 bytes
  // already kept, from is 95, so a sequence begun at 97 and completed now still counts, while
  // older ones do not.
  std::size_t from = output_.size() >= 5 ? output_.size() - 5 : 0;
  output_.append(sent, sent_length);
  // The emulator reads UTF-8: a Latin-1 terminal's bytes are given to it as
  // the UTF-8 of their characters.
  std::string latin1;
  // Byte E9, for example, goes to the emulator as C3 A9, while output_ has already kept the E9.
  if (latin1_)
    for (std::size_t i = 0; i < sent_length; ++i)
      AppendUtf8(latin1, static_cast<unsigned char>(sent[i]));
  const char* bytes = latin1_ ? latin1.data() : sent;
  std::size_t length = latin1_ ? latin1.size() : sent_length;
  std::string erasing;
  // The held-back start of a sequence goes in front of the new bytes. The result lives in erasing,
  // which must outlast the use of bytes below.
  if (no_background_erase_) {
    erasing = EraseInOwnBackground(unfinished_ + std::string(bytes, length));
    bytes = erasing.data();
    length = erasing.size();
  }
  // Only the last switch of each kind matters, and of those two the later one decides.
  std::size_t off = output_.rfind("\033[?7l");
  std::size_t on = output_.rfind("\033[?7h");
  if (off != std::string::npos && off >= from && (on == std::string::npos || off > on))
    autowrap_ = false;
  if (on != std::string::npos && on >= from && (off == std::string::npos || on > off))
    autowrap_ = true;
  // The bytes are handed over in pieces cut just before each CR, so that the cursor can be read
  // before the CR moves it. After "ab\r\n" on an empty screen, the frame cursor is column 3 of row
  // 1.
  std::size_t start = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (bytes[i] == '\r') {
      vterm_input_write(vterm_, bytes + start, i - start);
      start = i;
      // Only the first CR of a run of CRs and LFs saves the cursor; a second one would save the
      // place after the move. The flag lasts from one call to the next, so a run may span reads.
      if (!after_fresh_row_) {
        frame_row_ = cursor_row();
        frame_column_ = cursor_column();
      }
      after_fresh_row_ = true;
      ++fresh_rows_;
    } else if (bytes[i] != '\n') {
      after_fresh_row_ = false;  // a new frame after the move
    }
  }
  vterm_input_write(vterm_, bytes + start, length - start);
}

// Each erase is given to the emulator between a pen on the default
// background and the pen's own background set back. A sequence cut at the
// end waits in unfinished_ for the rest.
std::string PtySession::EraseInOwnBackground(const std::string& bytes) {
  unfinished_.clear();
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\033') {
      out += bytes[i];
      continue;
    }
    // Steps over the digits and semicolons to the final byte. In "\033[2J" at index 0, end stops
    // at 3, on the J.
    std::size_t end = i + 1;
    if (end < bytes.size() && bytes[end] == '[') {
      ++end;
      while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';'))
        ++end;
    }
    // A lone ESC at the end is held back as well, since the next read may make it an erase.
    if (end >= bytes.size()) {
      unfinished_ = bytes.substr(i);
      break;
    }
    const char final = bytes[end];
    const bool erase = bytes[i + 1] == '[' && (final == 'J' || final == 'K' || final == 'X');
    if (erase) {
      // Everything before it must be in the emulator to read its pen.
      vterm_input_write(vterm_, out.data(), out.size());
      out.clear();
      VTermValue value;
      vterm_state_get_penattr(vterm_obtain_state(vterm_), VTERM_ATTR_BACKGROUND, &value);
      std::string restore = "\033[49m";
      // With palette colour 4 as background, "\033[K" becomes "\033[49m\033[K\033[48;5;4m".
      if (!VTERM_COLOR_IS_DEFAULT_BG(&value.color) && VTERM_COLOR_IS_INDEXED(&value.color))
        restore = "\033[48;5;" + std::to_string(value.color.indexed.idx) + "m";
      out += "\033[49m" + bytes.substr(i, end + 1 - i) + restore;
    } else {
      // Only the ESC is copied here; the rest of the sequence follows as ordinary bytes on the
      // next turns.
      out += bytes[i];
      continue;
    }
    i = end;
  }
  return out;
}

void PtySession::Reap(bool block) {
  // Once the process has been reaped its pid may be given to another, so it must not be waited for
  // again.
  if (exited_) return;
  int status = 0;
  pid_t done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  // 0 means it is still running; a failed wait also leaves the state as it was.
  if (done != pid_) return;
  exited_ = true;
  if (WIFEXITED(status)) {
    exit_code_ = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    exit_signal_ = WTERMSIG(status);
  }
}

// The screen is searched before anything is read, so text already there is found at once. Rows are
// joined by newlines, so text that wraps onto a second row does not match.
bool PtySession::WaitForText(const std::string& utf8, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (ScreenText().find(utf8) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!Pump(20) && exited_) {
      // Drain what is left, then look a last time.
      while (Pump(0)) {
      }
      return ScreenText().find(utf8) != std::string::npos;
    }
  }
}

// A program that never falls silent is given up on after about ten seconds.
void PtySession::Settle(int quiet_ms) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Pump(quiet_ms) && std::chrono::steady_clock::now() < limit) {
  }
}

bool PtySession::WaitForExit(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!exited_) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Pump(10);
    // Pump reaps only when the terminal has closed, and another process may hold it open after the
    // program's end, so the status is asked for here too.
    Reap(false);
  }
  // Output sent just before the end may still be in the terminal, so it is read before the tests
  // look.
  while (Pump(20)) {
  }
  return true;
}

// The group is asked for at each call, so the signal reaches whichever group is in the foreground
// now; without one it goes to the process that was started.
void PtySession::Signal(int signal_number) {
  pid_t group = ::tcgetpgrp(master_);
  if (group > 0)
    ::kill(-group, signal_number);
  else
    ::kill(pid_, signal_number);
}

void PtySession::HangUp() {
  if (master_ >= 0) ::close(master_);
  // The -1 keeps the destructor from closing the descriptor a second time.
  master_ = -1;
}

void PtySession::ClearEmulatorScreen() {
  static const char kClear[] = "\033[H\033[2J";
  // This goes straight to the emulator, so output_ and the counters do not change. The cursor
  // moves to the top left corner.
  vterm_input_write(vterm_, kClear, sizeof kClear - 1);
}

// Error text is merged into the result, so a failing stty shows up as a difference when two
// results are compared.
std::string PtySession::SttyG() const {
  std::string command = std::string("stty -g -F ") + ::ptsname(master_) + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  return out;
}

void PtySession::Resize(int rows, int columns) {
  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
  if (rows > 0 && columns > 0) vterm_set_size(vterm_, rows, columns);
}

// The condition is tested before each read, and once more after the last output when the program
// has ended, so it may run many times.
bool PtySession::WaitUntil(const std::function<bool()>& condition, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!Pump(5) && exited_) {
      while (Pump(0)) {
      }
      return condition();
    }
  }
}

// Polls for the file about once a millisecond, some five seconds in all, and returns -1 if no pid
// appears.
int PtySession::job_pid() {
  if (job_pid_ > 0) return job_pid_;
  for (int i = 0; i < 5000 && job_pid_ <= 0; ++i) {
    std::ifstream in(job_path_);
    if (in >> job_pid_) break;
    job_pid_ = -1;
    ::usleep(1000);
  }
  return job_pid_;
}

void PtySession::Foreground() {
  // The wait matters, not the value: once the file exists the shell has its handlers installed and
  // the job's group set up. The signal goes to the shell, which then acts on the job.
  job_pid();
  ::kill(pid_, SIGUSR1);
}

void PtySession::Background() {
  job_pid();
  ::kill(pid_, SIGUSR2);
}

void PtySession::SignalJob(int signal_number) { ::kill(-job_pid(), signal_number); }

bool PtySession::JobStopped() {
  std::ifstream in("/proc/" + std::to_string(job_pid()) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The state letter is two places after the parenthesis that closes the program's name. The name
  // may hold parentheses itself, so the last one is sought: in "123 (a) b) T" it is at 9 and the T
  // at 11. An unreadable file counts as not stopped.
  std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() &&
         (stat[close + 2] == 'T' || stat[close + 2] == 't');
}

bool PtySession::WaitForJobStopped(int timeout_ms) {
  return WaitUntil([this] { return JobStopped(); }, timeout_ms);
}

std::string PtySession::Stdout() const { return ReadWholeFile(out_path_); }
std::string PtySession::Stderr() const { return ReadWholeFile(err_path_); }

namespace {

// A colour of the palette: 0 to 15, or -2 for one the programs never use.
int PcColour(const VTermColor& colour) {
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return -2;
  // The emulator numbers colours in ANSI order; the programs in PC order.
  static const int kPcFromAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int index = colour.indexed.idx;
  // The table swaps the red and blue bits and keeps the bright one: ANSI 1 becomes 4, and ANSI 9
  // becomes 4 + 8 = 12.
  return index < 16 ? kPcFromAnsi[index & 7] + (index & 8) : -2;
}

}  // namespace

ScreenCell PtySession::Cell(int column, int row) const {
  VTermPos pos;
  pos.row = row - 1;
  pos.col = column - 1;
  VTermScreenCell cell;
  ScreenCell result;
  // A position outside the screen gives a blank cell in default colours, not an error.
  if (vterm_screen_get_cell(screen_, pos, &cell) == 0) return result;
  result.glyph = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  // The default is asked about first, as -1 must stay distinct from the -2 that PcColour gives for
  // a colour outside the sixteen.
  result.foreground = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? -1 : PcColour(cell.fg);
  result.background = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? -1 : PcColour(cell.bg);
  result.blink = cell.attrs.blink != 0;
  return result;
}

// Read from the emulator's state, not from a cell, since the pen may have changed after the last
// character was drawn. The glyph stays a space.
ScreenCell PtySession::Pen() const {
  VTermState* state = vterm_obtain_state(vterm_);
  VTermValue value;
  ScreenCell pen;
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value);
  pen.foreground = VTERM_COLOR_IS_DEFAULT_FG(&value.color) ? -1 : PcColour(value.color);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value);
  pen.background = VTERM_COLOR_IS_DEFAULT_BG(&value.color) ? -1 : PcColour(value.color);
  vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &value);
  pen.blink = value.boolean != 0;
  return pen;
}

std::string PtySession::Row(int row) const {
  int rows = 0, columns = 0;
  vterm_get_size(vterm_, &rows, &columns);
  std::string out;
  for (int column = 1; column <= columns; ++column) AppendUtf8(out, Cell(column, row).glyph);
  return out;
}

std::string PtySession::ScreenText() const {
  int rows = 0, columns = 0;
  vterm_get_size(vterm_, &rows, &columns);
  std::string out;
  for (int row = 1; row <= rows; ++row) {
    out += Row(row);
    out += '\n';
  }
  return out;
}

int PtySession::cursor_column() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  // The emulator counts from 0, the tests from 1.
  return pos.col + 1;
}

int PtySession::cursor_row() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.row + 1;
}

int PtySession::frame_cursor_column() const {
  // The saved place holds only while nothing but CR and LF has come since; any other byte makes
  // the live cursor the right answer again.
  return after_fresh_row_ ? frame_column_ : cursor_column();
}

int PtySession::frame_cursor_row() const { return after_fresh_row_ ? frame_row_ : cursor_row(); }

struct termios PtySession::Settings() const {
  // Zeroed first, so that a failed tcgetattr, as after HangUp, gives zeros and not leftovers from
  // the stack.
  struct termios now {};
  ::tcgetattr(master_, &now);
  return now;
}

void PtySession::SetSettings(const struct termios& settings) {
  ::tcsetattr(master_, TCSANOW, &settings);
}

bool PtySession::SettingsRestored() const {
  struct termios now = Settings();
  // Only the four flag words and the control characters are compared, not the structure's other
  // fields.
  return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag &&
         now.c_cflag == before_.c_cflag && now.c_lflag == before_.c_lflag &&
         std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) == 0;
}

}  // namespace zymro::testing
