// Runs a real program in a pseudo-terminal as its controlling terminal and
// reads the screen back through a terminal emulator (libvterm), for the
// end-to-end tests: start a program in a folder, type keys, wait for text,
// read cells, wait for the end.
#pragma once

#include <termios.h>

#include <chrono>
#include <functional>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

struct VTerm;
struct VTermScreen;

namespace zymro::testing {

// A glyph and its colour as the emulator shows it.
struct ScreenCell {
  char32_t glyph = U' ';
  int foreground = -1;  // -1 the terminal's default, else 0 to 15
  int background = -1;  // the same
  bool blink = false;
};

// The folder the tests' built programs are in (set by CMake).
std::string ProgramPath(const std::string& name);

struct SessionOptions {
  int rows = 25;
  int columns = 80;
  // Environment entries to add or replace (NAME=value), or to remove (a
  // bare NAME).
  std::vector<std::string> environment;
  // The program's standard input: the terminal, or this file's bytes.
  bool stdin_from_terminal = true;
  std::string stdin_bytes;
  // No controlling terminal at all: the program is started in a new session
  // without one, with its output still captured.
  bool no_terminal = false;
  // Run the program as a job of a small shell-like parent in the same
  // session, in a process group of its own in the foreground, so that a stop
  // signal stops it as it would under a real shell.
  bool as_job = false;
  // Run the program as a job of a parent that behaves like an interactive
  // shell with job control: it ignores SIGTTOU, takes the terminal back when
  // the job stops, and continues the job in the foreground (Foreground(),
  // like fg) or the background (Background(), like bg).
  bool job_control = false;
  // With job_control: start the job in the background, like "prog &".
  bool background = false;
  // Control characters of the terminal's settings before the start, as
  // `stty intr ^X` sets them: index (VINTR, VERASE, ...) and value.
  std::vector<std::pair<int, unsigned char>> control_characters;
  // Keys typed before the program starts, in the settings the terminal was
  // found in: they are echoed and handled by its line editing (CR becomes
  // LF) as keys typed ahead at a shell prompt are. The session waits until
  // the terminal has taken them, and what was echoed is not counted as the
  // program's output.
  std::string typed_ahead;
  // The terminal shows ISO-8859-1, not UTF-8: each byte the program sends is
  // the Latin-1 character of that number (128 to 159 the C1 controls), and
  // the screen is read back as such. Output() keeps the bytes as sent.
  bool latin1_terminal = false;
  // The terminal erases (ED, EL, ECH) in its own background whatever the
  // pen, as terminals without background-colour erase do.
  bool no_background_erase = false;
};

// The environment entries (LC_ALL, and LOCPATH when it had to be made) of a
// locale whose character set is the charmap named ("ISO-8859-1", "UTF-8").
// An installed one is used when its name says the set (Latin-1 only);
// otherwise, or with fresh_name, one is made with localedef in a folder of
// its own, named "zz_ZZ" so that its name says nothing of the set. Empty,
// with the reason in problem, when none can be had.
struct TestLocale {
  std::vector<std::string> environment;
  std::string problem;
};
TestLocale LocaleOf(const std::string& charmap, bool fresh_name = false);

class PtySession {
 public:
  PtySession(const std::string& directory, const std::vector<std::string>& argv,
             const SessionOptions& options = SessionOptions());
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Sends bytes as if typed.
  void Type(const std::string& bytes);
  // Reads what the program drew until the text shows anywhere on the screen.
  bool WaitForText(const std::string& utf8, int timeout_ms = 5000);
  // Reads until the program has sent nothing for quiet_ms.
  void Settle(int quiet_ms = 150);
  // Waits for the program to end; false on time-out.
  bool WaitForExit(int timeout_ms = 10000);
  // Sends a signal to the terminal's foreground process group: the program.
  void Signal(int signal_number);
  // Closes the terminal's far end, as closing its window does: the program's
  // terminal hangs up. Nothing more is read from it.
  void HangUp();
  // Forgets what the emulator shows, so that a redraw can be seen.
  void ClearEmulatorScreen();
  // Sets the window size; a size of 0 (unknown to the kernel) leaves the
  // emulator's own size as it was.
  void Resize(int rows, int columns);
  // Reads output until the condition holds; false on time-out.
  bool WaitUntil(const std::function<bool()>& condition, int timeout_ms = 5000);

  // With job_control: the job's process id, and fg, bg and a signal to it.
  int job_pid();
  void Foreground();
  void Background();
  void SignalJob(int signal_number);
  // The job is stopped (waits until it is, or the time-out).
  bool WaitForJobStopped(int timeout_ms = 5000);
  bool JobStopped();

  bool exited() const { return exited_; }
  int exit_code() const { return exit_code_; }        // -1 when killed
  int exit_signal() const { return exit_signal_; }    // 0 unless killed
  std::string Stdout() const;
  std::string Stderr() const;
  long bytes_received() const { return bytes_received_; }
  // Every byte the program sent to the terminal.
  const std::string& Output() const { return output_; }
  // The terminal's autowrap mode (DECAWM), as the program's output left it.
  bool autowrap() const { return autowrap_; }

  ScreenCell Cell(int column, int row) const;  // 1-based
  // The colours and blink that the next character written would take: the
  // pen the program's output left the terminal with.
  ScreenCell Pen() const;
  std::string Row(int row) const;              // UTF-8, trailing spaces kept
  std::string ScreenText() const;              // all rows joined by '\n'
  int cursor_column() const;
  int cursor_row() const;
  // Where the program's last frame left the cursor: the same as above,
  // unless the terminal was then given back with a move to a fresh row (the
  // only CR the programs send), in which case the cursor before that move.
  int frame_cursor_column() const;
  int frame_cursor_row() const;
  // How many times the terminal was given back with a move to a fresh row.
  int fresh_rows() const { return fresh_rows_; }

  // The pseudo-terminal's settings now and as they were before the start;
  // SetSettings changes them as a shell does for itself while a job is
  // stopped.
  struct termios Settings() const;
  void SetSettings(const struct termios& settings);
  const struct termios& settings_before() const { return before_; }
  // True when the settings a program may change are the same as before.
  bool SettingsRestored() const;
  // What `stty -g` says of the pseudo-terminal.
  std::string SttyG() const;
  const std::string& stty_before() const { return stty_before_; }
  int pid() const { return pid_; }

 private:
  void MakeCaptureFiles(const SessionOptions& options);
  int OpenTerminal(const SessionOptions& options);
  void TypeAhead(const std::string& bytes);
  bool Pump(int timeout_ms);  // reads output once; false on time-out
  void Feed(const char* bytes, std::size_t length);
  // With no_background_erase: the bytes with each erase made to fill with
  // the default background (what comes before one is given to the emulator
  // at once, its CRs not counted as fresh rows).
  std::string EraseInOwnBackground(const std::string& bytes);
  void Reap(bool block);

  int master_ = -1;
  int pid_ = -1;
  bool exited_ = false;
  int exit_code_ = -1;
  int exit_signal_ = 0;
  long bytes_received_ = 0;
  std::string output_;
  bool autowrap_ = true;
  bool latin1_ = false;
  bool no_background_erase_ = false;
  std::string unfinished_;  // an erase's sequence not yet all received
  std::string job_path_;
  int job_pid_ = -1;
  int fresh_rows_ = 0;
  bool after_fresh_row_ = false;  // nothing but the fresh-row move since
  int frame_row_ = 0;
  int frame_column_ = 0;
  std::string out_path_;
  std::string err_path_;
  std::string in_path_;
  struct termios before_ {};
  std::string stty_before_;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

// Text of a string of code page 437 bytes in UTF-8, as the screen shows it.
std::string Utf8FromCp437(const std::string& bytes);

}  // namespace zymro::testing
