// Runs the end-to-end cases kept as data: one folder a case under
// tests/e2e/cases/, each run as one test named after its folder. A case
// starts a program in a scratch folder holding its input files, in a real
// pseudo-terminal read back through a terminal emulator, types its keys, and
// compares what the run left (files, exit code, standard output and error,
// screens) with the expected ones kept beside it. tests/e2e/cases/README.md
// describes a case folder.
//
// With ZYMRO_UPDATE_CASES=1 in the environment the runner writes what a run
// produced into the folder in place of comparing, for a new case or a
// deliberate change of behaviour; the files are then reviewed in the diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <signal.h>
#include <string.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fonfix/directory_table.h"
#include "tests/e2e/screen_capture.h"
#include "tests/harness/pty_session.h"
#include "tests/support/sample_answers.h"

namespace zymro::testing {
namespace {

namespace fs = std::filesystem;

const char kCasesDir[] = ZYMRO_CASES_DIR;
const char kSourceDir[] = ZYMRO_SOURCE_DIR;

// How long a lone Esc must stand before the next key, so that the program
// takes it as the Esc key and not as the start of a key's sequence.
constexpr int kEscapePauseMs = 150;

bool Updating() {
  const char* value = std::getenv("ZYMRO_UPDATE_CASES");
  return value != nullptr && std::string(value) == "1";
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

bool Ignored(const std::string& line) {
  return line.empty() || line[0] == '#' || line.find_first_not_of(' ') == std::string::npos;
}

// ---- The keys typed -------------------------------------------------------

// One write to the terminal, and how long to wait quietly after it.
struct Write {
  std::string bytes;
  int pause_ms = 0;
};

// The length in bytes of the UTF-8 character that starts with this byte.
std::size_t CharacterLength(unsigned char first) {
  if (first >= 0xF0) return 4;
  if (first >= 0xE0) return 3;
  if (first >= 0xC0) return 2;
  return 1;
}

// The bytes of a key written <Name> without its brackets; whether it is the
// Esc key (which must stand alone).
std::string NamedKey(const std::string& name, bool& escape) {
  static const std::map<std::string, std::string> kKeys = {
      {"Enter", "\r"},      {"Tab", "\t"},       {"BS", "\x7f"},      {"Space", " "},
      {"lt", "<"},          {"Break", "\x03"},   {"Up", "\x1b[A"},    {"Down", "\x1b[B"},
      {"Right", "\x1b[C"},  {"Left", "\x1b[D"},  {"F1", "\x1bOP"},    {"F2", "\x1bOQ"},
      {"F3", "\x1bOR"},     {"F4", "\x1bOS"},    {"C-\\", "\x1c"},
  };
  escape = name == "Esc";
  if (escape) return "\x1b";
  auto found = kKeys.find(name);
  if (found != kKeys.end()) return found->second;
  if (name.size() == 3 && name.compare(0, 2, "C-") == 0 && std::isalpha(static_cast<unsigned char>(name[2])))
    return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(name[2])) & 0x1F));
  if (name.size() == 3 && name[0] == 'x' && std::isxdigit(static_cast<unsigned char>(name[1])) &&
      std::isxdigit(static_cast<unsigned char>(name[2])))
    return std::string(1, static_cast<char>(std::stoi(name.substr(1), nullptr, 16)));
  // A single character, as in a repeat: <130*S>.
  if (!name.empty() && name.size() == CharacterLength(static_cast<unsigned char>(name[0])))
    return name;
  throw std::runtime_error("unknown key <" + name + ">");
}

// The keys of a `type` or `send` line, one entry a key; `escape` marks Esc.
struct Key {
  std::string bytes;
  bool escape = false;
};

std::vector<Key> ParseKeys(const std::string& notation) {
  std::vector<Key> keys;
  for (std::size_t i = 0; i < notation.size();) {
    if (notation[i] != '<') {
      const std::size_t length = CharacterLength(static_cast<unsigned char>(notation[i]));
      keys.push_back({notation.substr(i, length), false});
      i += length;
      continue;
    }
    const std::size_t end = notation.find('>', i + 2);
    if (end == std::string::npos) throw std::runtime_error("unclosed < in: " + notation);
    std::string name = notation.substr(i + 1, end - i - 1);
    i = end + 1;
    int count = 1;
    const std::size_t star = name.find('*');
    if (star != std::string::npos && star > 0 &&
        name.find_first_not_of("0123456789") == star) {
      count = std::stoi(name.substr(0, star));
      name = name.substr(star + 1);
    }
    Key key;
    key.bytes = NamedKey(name, key.escape);
    for (int n = 0; n < count; ++n) keys.push_back(key);
  }
  return keys;
}

// `type`: one write a key. `send`: the keys in one write, as a fast typist
// or a paste delivers them. Either way an Esc ends its write and is followed
// by a pause.
std::vector<Write> Writes(const std::string& notation, bool one_write) {
  std::vector<Write> writes;
  bool open = false;  // the last write may take more keys
  for (const Key& key : ParseKeys(notation)) {
    if (!one_write || !open || key.escape) writes.push_back(Write());
    writes.back().bytes += key.bytes;
    open = one_write && !key.escape;
    if (key.escape) writes.back().pause_ms = kEscapePauseMs;
  }
  return writes;
}

// ---- The answers ----------------------------------------------------------

// How long the typing of the answers waits, quietly, before each answer.
constexpr int kAnswerPauseMs = 60;

// The sample answers (tests/support/sample_answers.h) with the changes of the
// case folder's FILE, when one is named: each line `FIELD ANSWER` answers the
// field with ANSWER in key notation (several lines of one field answer it in
// turn), `after FIELD` starts after that field's question and `before FIELD`
// stops before it. Each answer is kept in key notation.
std::vector<std::string> CaseAnswers(const fs::path& folder, const std::vector<std::string>& words) {
  SampleAnswers answers;
  if (words.size() > 2) throw std::runtime_error("answers takes one file at most");
  if (words.size() < 2) return answers.List();
  std::vector<std::pair<std::string, std::vector<std::string>>> changed;
  for (const std::string& line : Lines(ReadBytes(folder / words[1]))) {
    if (Ignored(line)) continue;
    const std::size_t space = line.find(' ');
    const std::string field = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (field == "after") {
      answers.After(rest);
    } else if (field == "before") {
      answers.Before(rest);
    } else if (!changed.empty() && changed.back().first == field) {
      changed.back().second.push_back(rest);
    } else {
      changed.push_back({field, {rest}});
    }
  }
  for (auto& [field, given] : changed) answers.Set(field, given);
  return answers.List();
}

// The number of a signal named without its SIG (TERM, HUP, ...), or given
// as a number.
int SignalNumber(const std::string& name) {
  if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
    return std::stoi(name);
  for (int number = 1; number < NSIG; ++number) {
    const char* abbreviation = sigabbrev_np(number);
    if (abbreviation != nullptr && name == abbreviation) return number;
  }
  throw std::runtime_error("unknown signal " + name);
}

// ---- A case folder --------------------------------------------------------

// The count of a `lines` statement: a number, or `table` (the directory
// table's lines) with +N or -N after it, so that a case at the table's edge
// follows the table's size.
int LineCount(const std::string& count) {
  if (count.compare(0, 5, "table") != 0) return std::stoi(count);
  return fonfix::kTableLines + (count.size() > 5 ? std::stoi(count.substr(5)) : 0);
}

// The lines of a `lines` statement: TEXT COUNT times, each ended by CR LF,
// with every # in it replaced by the line's number.
std::string GeneratedLines(int count, const std::string& text) {
  std::string lines;
  for (int number = 1; number <= count; ++number) {
    for (char c : text) lines += c == '#' ? std::to_string(number) : std::string(1, c);
    lines += "\r\n";
  }
  return lines;
}

struct Expected {
  std::vector<std::string> argv;
  SessionOptions options;  // window size, environment, standard input
  int exit_code = 0;
  int exit_signal = 0;  // the signal that must end the run, or 0
  bool silent = false;  // nothing at all is sent to the terminal
  // What the scratch folder holds at the end: each file's bytes, each
  // symbolic link's target, and the folders, which stay empty.
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> links;
  std::map<std::string, bool> folders;
  std::map<std::string, std::string> inputs;  // each file's bytes at the start
};

// Reads the case folder and puts its input files into the scratch folder.
Expected SetUpCase(const fs::path& folder, const ScratchDir& dir) {
  Expected expected;
  for (const std::string& line : Lines(ReadBytes(folder / "case"))) {
    if (Ignored(line)) continue;
    const std::vector<std::string> words = Words(line);
    const std::string& what = words[0];
    if (what == "run" && words.size() >= 2) {
      expected.argv.assign(words.begin() + 1, words.end());
      expected.argv[0] = ProgramPath(expected.argv[0]);
    } else if (what == "exit" && words.size() == 2) {
      expected.exit_code = std::stoi(words[1]);
    } else if (what == "silent" && words.size() == 1) {
      expected.silent = true;
    } else if (what == "copy" && words.size() == 3) {
      expected.inputs[words[2]] = ReadBytes(fs::path(kSourceDir) / words[1]);
    } else if (what == "lines" && words.size() >= 4) {
      const std::size_t text = line.find(' ', line.find(' ', line.find(words[1]) + words[1].size()) + 1);
      expected.inputs[words[1]] = GeneratedLines(LineCount(words[2]), line.substr(text + 1));
    } else if (what == "link" && words.size() == 3) {
      fs::create_symlink(words[2], dir.File(words[1]));
      expected.links[words[1]] = words[2];
    } else if (what == "folder" && words.size() == 2) {
      fs::create_directory(dir.File(words[1]));
      expected.folders[words[1]] = true;
    } else if (what == "env" && words.size() == 2 && words[1].find('=') != std::string::npos) {
      expected.options.environment.push_back(words[1]);
    } else if (what == "unset" && words.size() == 2 && words[1].find('=') == std::string::npos) {
      expected.options.environment.push_back(words[1]);
    } else if (what == "size" && words.size() == 2) {
      const std::size_t x = words[1].find('x');
      if (x == std::string::npos) throw std::runtime_error("case: size is COLUMNSxROWS: " + line);
      expected.options.columns = std::stoi(words[1].substr(0, x));
      expected.options.rows = std::stoi(words[1].substr(x + 1));
    } else if (what == "stdin" && words.size() == 2) {
      expected.options.stdin_from_terminal = false;
      expected.options.stdin_bytes = ReadBytes(folder / words[1]);
    } else if (what == "answers") {
      expected.options.stdin_from_terminal = false;
      expected.options.stdin_bytes.clear();
      for (const std::string& answer : CaseAnswers(folder, words)) {
        for (const Key& key : ParseKeys(answer)) expected.options.stdin_bytes += key.bytes;
        expected.options.stdin_bytes += '\n';
      }
    } else if (what == "notty" && words.size() == 1) {
      expected.options.no_terminal = true;
      expected.silent = true;
    } else if (what == "signal" && words.size() == 2) {
      expected.exit_signal = SignalNumber(words[1]);
    } else {
      throw std::runtime_error("case: cannot read the line: " + line);
    }
  }
  if (expected.argv.empty()) throw std::runtime_error("case: no run line");
  if (expected.exit_signal != 0 && expected.exit_code != 0)
    throw std::runtime_error("case: a run ends by its exit code or by a signal, not both");
  if (fs::is_directory(folder / "in"))
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / "in"))
      expected.inputs[entry.path().filename().string()] = ReadBytes(entry.path());
  for (const auto& [name, bytes] : expected.inputs) dir.Write(name, bytes);
  expected.files = expected.inputs;
  if (fs::is_directory(folder / "out"))
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / "out"))
      expected.files[entry.path().filename().string()] = ReadBytes(entry.path());
  return expected;
}

// The cursor is where the program's last frame left it, before the terminal
// was given back: the program's own screen, which the unit tests share.
std::string Capture(const PtySession& s, const SessionOptions& options) {
  return CaptureScreen(options.rows, options.columns, s.frame_cursor_row(), s.frame_cursor_column(),
                       [&s](int column, int row) {
    const ScreenCell cell = s.Cell(column, row);
    return CapturedCell{cell.glyph, cell.foreground, cell.background, cell.blink};
  });
}

// Compares bytes with the file (missing: empty), or in update mode writes
// them there (removing the file when they are empty and may be).
void ExpectFile(const fs::path& path, const std::string& actual, bool empty_when_missing) {
  if (Updating()) {
    if (actual.empty() && empty_when_missing)
      fs::remove(path);
    else
      WriteBytes(path, actual);
    return;
  }
  const bool present = fs::exists(path);
  if (!present && !empty_when_missing) {
    ADD_FAILURE() << "missing " << path << "; what the run gave:\n" << actual;
    return;
  }
  EXPECT_EQ(present ? ReadBytes(path) : std::string(), actual) << path;
}

void RunKeys(const fs::path& folder, const SessionOptions& options, PtySession& s) {
  if (!fs::exists(folder / "keys")) return;
  int number = 0;
  for (const std::string& line : Lines(ReadBytes(folder / "keys"))) {
    ++number;
    if (Ignored(line)) continue;
    const std::size_t space = line.find(' ');
    const std::string what = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    SCOPED_TRACE("keys line " + std::to_string(number) + ": " + line);
    if (what == "wait") {
      ASSERT_TRUE(s.WaitForText(rest)) << s.ScreenText();
    } else if (what == "type" || what == "send") {
      for (const Write& write : Writes(rest, what == "send")) {
        s.Type(write.bytes);
        if (write.pause_ms > 0) s.Settle(write.pause_ms);
      }
    } else if (what == "answers") {
      for (const std::string& answer : CaseAnswers(folder, Words(line))) {
        s.Settle(kAnswerPauseMs);
        for (const Write& write : Writes(answer + "<Enter>", true)) {
          s.Type(write.bytes);
          if (write.pause_ms > 0) s.Settle(write.pause_ms);
        }
      }
    } else if (what == "pause") {
      s.Settle(std::stoi(rest));
    } else if (what == "check") {
      s.Settle(150);
      ExpectFile(folder / (rest + ".screen"), Capture(s, options), false);
    } else if (what == "signal") {
      s.Signal(SignalNumber(rest));
    } else {
      FAIL() << "cannot read the keys line";
    }
  }
}

// Every name in the scratch folder is one that is expected, with its bytes.
void ExpectFolder(const fs::path& folder, const ScratchDir& dir, const Expected& expected) {
  std::map<std::string, bool> seen;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    seen[name] = true;
    if (!entry.is_symlink() && entry.is_directory()) {
      if (!expected.folders.count(name)) {
        ADD_FAILURE() << "unexpected folder " << name;
      } else {
        EXPECT_TRUE(fs::is_empty(entry.path())) << "the folder " << name << " is no longer empty";
      }
      continue;
    }
    if (entry.is_symlink()) {
      auto link = expected.links.find(name);
      if (link == expected.links.end()) {
        ADD_FAILURE() << "unexpected link " << name;
      } else {
        EXPECT_EQ(fs::read_symlink(entry.path()).string(), link->second) << name;
      }
      continue;
    }
    auto file = expected.files.find(name);
    const std::string bytes = ReadBytes(entry.path());
    if (Updating() && fs::is_symlink(folder / "out" / name)) {
      // Another case's file: that case writes it, this one must match it.
      EXPECT_EQ(bytes, file->second) << name << " (linked to another case's)";
    } else if (Updating()) {
      auto input = expected.inputs.find(name);
      if (input == expected.inputs.end() || input->second != bytes) {
        fs::create_directories(folder / "out");
        WriteBytes(folder / "out" / name, bytes);
      }
    } else if (file == expected.files.end()) {
      ADD_FAILURE() << "unexpected file " << name;
    } else {
      EXPECT_EQ(bytes, file->second) << name;
    }
  }
  for (const auto& [name, bytes] : expected.files)
    EXPECT_TRUE(seen.count(name)) << "missing file " << name;
  for (const auto& [name, target] : expected.links)
    EXPECT_TRUE(seen.count(name)) << "missing link " << name;
  for (const auto& [name, present] : expected.folders)
    EXPECT_TRUE(seen.count(name)) << "missing folder " << name;
}

class EndToEnd : public ::testing::TestWithParam<std::string> {};

TEST_P(EndToEnd, Case) {
  const fs::path folder = fs::path(kCasesDir) / GetParam();
  ScratchDir dir;
  const Expected expected = SetUpCase(folder, dir);
  PtySession s(dir.path(), expected.argv, expected.options);
  RunKeys(folder, expected.options, s);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(s.WaitForExit()) << s.ScreenText();

  EXPECT_EQ(s.exit_signal(), expected.exit_signal);
  if (expected.exit_signal == 0) {
    EXPECT_EQ(s.exit_code(), expected.exit_code);
  }
  ExpectFile(folder / "stdout", s.Stdout(), true);
  ExpectFile(folder / "stderr", s.Stderr(), true);
  EXPECT_TRUE(s.SettingsRestored());
  if (expected.silent) {
    EXPECT_EQ(s.bytes_received(), 0) << s.ScreenText();
  } else {
    ExpectFile(folder / "final.screen", Capture(s, expected.options), false);
    // Given back, the terminal's cursor starts a fresh row below the screen,
    // so that the shell's prompt overwrites nothing drawn.
    EXPECT_EQ(s.cursor_column(), 1);
    if (s.frame_cursor_column() != 1) {
      EXPECT_EQ(s.fresh_rows(), 1);
      EXPECT_EQ(s.cursor_row(), std::min(s.frame_cursor_row() + 1, expected.options.rows));
    } else {
      EXPECT_EQ(s.fresh_rows(), 0);
      EXPECT_EQ(s.cursor_row(), s.frame_cursor_row());
    }
  }
  ExpectFolder(folder, dir, expected);
}

// The case folders: every folder below tests/e2e/cases that holds a `case`.
std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(kCasesDir))
    if (fs::exists(entry.path() / "case")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A test's name is its folder's, with any character a test name may not hold
// (as a hyphen) made an underscore.
std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, ::testing::ValuesIn(CaseNames()), TestName);

}  // namespace
}  // namespace zymro::testing
