// The README, the manual pages and --help say what the programs do: what
// they quote is checked against runs of the programs, and what the pages
// must say (each option, each exit code, each message, each placeholder) is
// looked for in the words of the pages, not in their line breaks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fonfix/directory_table.h"
#include "fonfix/entry_line.h"
#include "macfix/profile.h"
#include "tests/harness/pty_session.h"
#include "tests/support/rewrite_line.h"
#include "tests/support/sample_profile.h"

namespace zymro::testing {
namespace {

namespace fs = std::filesystem;

// The build maps the source folder out of __FILE__, so CMake names it.
std::string SourceRoot() { return ZYMRO_SOURCE_DIR; }

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
std::string SourceFile(const std::string& name) { return FileText(SourceRoot() + "/" + name); }

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
}

// A line of the manual page's source with the roff escapes these checks meet
// undone.
std::string Unescaped(std::string line) {
  ReplaceAll(line, "\\-", "-");
  ReplaceAll(line, "\\e", "\\");
  ReplaceAll(line, "\\&", "");
  ReplaceAll(line, "\\(->", "->");
  for (const char* font : {"\\fR", "\\fP", "\\fB", "\\fI"}) ReplaceAll(line, font, "");
  return line;
}

// The manual page's text as words: the escapes undone, the macro names
// dropped and every line end a space, so that a sentence reads the same
// wherever its lines break.
std::string ManText(const std::string& program) {
  std::istringstream lines(SourceFile("man/" + program + ".1"));
  std::string text;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(".\\\"", 0) == 0) continue;
    if (!line.empty() && line[0] == '.' && line.rfind(".SH ", 0) != 0) {
      const std::size_t space = line.find(' ');
      line = space == std::string::npos ? "" : line.substr(space + 1);
    }
    text += Unescaped(line) + " ";
  }
  return text;
}

// The text of a manual page's section, from its heading to the next one.
std::string ManSection(const std::string& program, const std::string& heading) {
  const std::string text = ManText(program);
  const std::size_t from = text.find(".SH " + heading + " ");
  EXPECT_NE(from, std::string::npos) << program << " " << heading;
  if (from == std::string::npos) return "";
  return text.substr(from, text.find(".SH ", from + 1) - from);
}

// Every text between two quote characters that begins with one of the
// starts.
std::vector<std::string> Quoted(const std::string& text, char quote, const std::string& start) {
  std::vector<std::string> found;
  for (std::size_t at = 0; (at = text.find(quote + start, at)) != std::string::npos;) {
    const std::size_t end = text.find(quote, at + 1);
    found.push_back(text.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return found;
}

// The README as lines, and the cells of its table rows.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  for (std::size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (row[i] == '|') {
      cells.push_back(cell.substr(cell.find_first_not_of(' ') == std::string::npos
                                      ? cell.size()
                                      : cell.find_first_not_of(' ')));
      while (!cells.back().empty() && cells.back().back() == ' ') cells.back().pop_back();
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return cells;
}
// The rows of the README table whose header row starts with the cells given.
std::vector<std::vector<std::string>> ReadmeTable(const std::vector<std::string>& header) {
  std::vector<std::vector<std::string>> rows;
  bool in_table = false;
  for (const std::string& line : Lines(SourceFile("README.md"))) {
    if (line.rfind("|", 0) != 0) {
      if (in_table) break;
      continue;
    }
    std::vector<std::string> cells = Cells(line);
    if (!in_table) {
      in_table = cells.size() >= header.size() &&
                 std::equal(header.begin(), header.end(), cells.begin());
      continue;
    }
    if (cells.empty() || cells[0].rfind("---", 0) == 0) continue;
    rows.push_back(cells);
  }
  EXPECT_FALSE(rows.empty()) << "README has no table headed " << header[0] << " " << header[1];
  return rows;
}
std::string Unquoted(std::string cell) {
  if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`') return cell.substr(1, cell.size() - 2);
  return cell;
}

struct Outcome {
  int code;
  std::string out;
  std::string err;
  std::string terminal;  // what was sent to the terminal
};

// Starts the program (or, for a command of the shell, /bin/sh -c with
// PROGRAM standing for the program's path) in the folder, types the keys
// given and waits for its end.
Outcome RunIn(const ScratchDir& dir, const std::vector<std::string>& command, SessionOptions options,
            const std::string& keys = "") {
  std::vector<std::string> argv = command;
  if (argv[0] == "sh") {
    for (const char* program : {"macfix", "fonfix"})
      ReplaceAll(argv[2], std::string(program) + " ", ProgramPath(program) + " ");
    argv[0] = "/bin/sh";
  } else {
    argv[0] = ProgramPath(argv[0]);
  }
  PtySession s(dir.path(), argv, options);
  if (options.job_control && options.background) {
    s.Settle(300);
    s.Foreground();
  }
  for (const char c : keys) {
    if (c == '\r') s.Settle(40);
    s.Type(std::string(1, c));
  }
  EXPECT_TRUE(s.WaitForExit());
  return {s.exit_code(), s.Stdout(), s.Stderr(), s.Output()};
}

SessionOptions BatchInput(const std::string& bytes) {
  SessionOptions options;
  options.stdin_from_terminal = false;
  options.stdin_bytes = bytes;
  return options;
}

void WriteSamples(const ScratchDir& dir) {
  for (const char* name : {"ZYMRO.MAC", "ZYMRO.FON", "ZYMRO1.FON"})
    dir.Write(name, SourceFile(std::string("examples/") + name));
}

std::string Repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// A distributed directory of one line more than the table holds.
std::string TooLargeDirectory() {
  std::string directory;
  for (int i = 1; i <= fonfix::kTableLines + 1; ++i) directory += "{B" + std::to_string(i) + "}+++0000000000\r\n";
  return directory;
}

// ---- The placeholders ----------------------------------------------------

struct Sample {
  std::string placeholder, before, after;
};

// The README's placeholder table: its placeholder, and the sample line
// before and after.
std::vector<Sample> ReadmePlaceholders() {
  std::vector<Sample> samples;
  for (const auto& row : ReadmeTable({"#", "Placeholder", "Becomes"}))
    if (row.size() == 5) samples.push_back({Unquoted(row[1]), Unquoted(row[3]), Unquoted(row[4])});
  return samples;
}

// macfix(1)'s: a .B line with the placeholder, then a line "BEFORE  ->  AFTER".
std::vector<Sample> ManPlaceholders() {
  const std::string page = SourceFile("man/macfix.1");
  const std::string section = page.substr(page.find(".SH PLACEHOLDERS"));
  std::vector<Sample> samples;
  std::string placeholder;
  for (const std::string& raw : Lines(section.substr(0, section.find(".SH ", 4)))) {
    const std::string line = Unescaped(raw);
    if (line.rfind(".B ", 0) == 0) placeholder = line.substr(3);
    const std::size_t arrow = line.find("  ->  ");
    if (arrow != std::string::npos) samples.push_back({placeholder, line.substr(0, arrow), line.substr(arrow + 6)});
  }
  return samples;
}

// The README and macfix(1) list the placeholders of the rewriting's table,
// in its order, each in its sample line; every sample line, rewritten with
// the sample answers, gives the line the table shows, line by line and in a
// whole run of macfix.
TEST(Docs, ThePlaceholderTablesShowWhatTheRewritingDoes) {
  const std::vector<Sample> readme = ReadmePlaceholders();
  const std::vector<Sample> man = ManPlaceholders();
  // The rewriting's own table: the same placeholders, in its order.
  std::vector<std::string> code;
  for (const macfix::PlaceholderRow& row : macfix::kPlaceholders) code.emplace_back(row.text);
  std::vector<std::string> listed;
  for (const Sample& sample : readme) listed.push_back(sample.placeholder);
  EXPECT_EQ(listed, code);
  ASSERT_FALSE(readme.empty());
  ASSERT_EQ(readme.size(), man.size());
  std::string macro;
  for (std::size_t i = 0; i < readme.size(); ++i) {
    EXPECT_EQ(readme[i].placeholder, man[i].placeholder);
    EXPECT_EQ(readme[i].before, man[i].before);
    EXPECT_EQ(readme[i].after, man[i].after);
    EXPECT_TRUE(Holds(readme[i].before, readme[i].placeholder)) << readme[i].before;
    String255 line(readme[i].before.c_str());
    macfix::RewriteMacroLine(line, SampleProfile());
    EXPECT_EQ(Str(line), readme[i].after) << readme[i].before;
    macro += readme[i].before + "\r\n";
  }
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", macro);
  const Outcome o = RunIn(dir, {"macfix", "--batch"}, BatchInput(kBatchAnswers));
  ASSERT_EQ(o.code, 0) << o.err;
  const std::string written = dir.Read("ZYMROUP.MAC");
  std::istringstream lines(written);
  for (const Sample& sample : readme) {
    std::string line;
    std::getline(lines, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    EXPECT_EQ(line, sample.after) << sample.before;
  }
}

// The paths as the prompts' table says they are completed.
TEST(Docs, TheQuestionsTableSaysHowThePathsAreCompleted) {
  struct Path {
    const char* upload;
    const char* capture;
    const char* written;
  };
  const std::vector<Path> paths = {
      {"D", "E", "D:\\ZYMRO\\ E:\\zymro\\"},
      {"D:\\up", "D:", "D:\\up\\ D:"},
      {"AB", "", "AB c:\\zymro\\"},
      {"", "E:\\pics\\", "C:\\ZYMRO\\ E:\\pics\\"},
  };
  std::string questions;
  for (const auto& row : ReadmeTable({"#", "Prompt", "Answer"})) questions += row[2] + "\n";
  for (const char* said : {"`D` gives `D:\\ZYMRO\\`", "`D:\\up` gives `D:\\up\\`",
                           "two characters stay as typed (`D:`, `AB`)", "empty gives `C:\\ZYMRO\\`",
                           "`D:\\zymro\\` and `c:\\zymro\\`"})
    EXPECT_TRUE(Holds(questions, said)) << said;
  for (const Path& path : paths) {
    ScratchDir dir;
    dir.Write("ZYMRO.MAC", "C:\\ZYMRO\\ c:\\zymro\\\r\n");
    const std::string these =
        SampleAnswers().Set("UploadPath", path.upload).Set("CapturePath", path.capture).Batch();
    const Outcome o = RunIn(dir, {"macfix", "--batch"}, BatchInput(these));
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(dir.Read("ZYMROUP.MAC"), std::string(path.written) + "\r\n") << path.upload;
  }
  // The phone number and birth date are any 10 and 6 characters.
  const std::string phone = std::to_string(macfix::kPhoneLength);
  const std::string birth_date = std::to_string(macfix::kBirthDateLength);
  const auto prompts = ReadmeTable({"#", "Prompt", "Answer"});
  EXPECT_TRUE(Holds(prompts[6][2], "exactly " + phone + " characters"));
  EXPECT_TRUE(Holds(prompts[7][2], "exactly " + birth_date + " characters"));
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", "dial 0000000000| born 000000|\r\n");
  const Outcome o = RunIn(dir, {"macfix", "--batch"},
                          BatchInput(SampleAnswers().Set("Phone", "80-555-01x").Set("BirthDate", "ab/cd!").Batch()));
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(dir.Read("ZYMROUP.MAC"), "dial 80-555-01x| born ab/cd!|\r\n");
  ScratchDir empty;
  const Outcome help = RunIn(empty, {"macfix", "--help"}, SessionOptions());
  std::string words = help.out;
  ReplaceAll(words, "\n", " ");
  EXPECT_TRUE(Holds(words, "phone number (" + phone + " characters), birth date (" + birth_date + " characters)"))
      << help.out;
}

// The README's batch example with a phone number too short: the next line
// is taken, and the output is that of the sample answers.
TEST(Docs, TheBatchExampleTakesTheNextLineForAShortPhoneNumber) {
  std::string command;
  for (const std::string& line : Lines(SourceFile("README.md")))
    if (Holds(line, "printf") && Holds(line, "| macfix --batch")) command = line;
  ASSERT_FALSE(command.empty());
  command = command.substr(command.find("printf")) + " ";
  ScratchDir example, sample;
  for (const ScratchDir* dir : {&example, &sample}) dir->Write("ZYMRO.MAC", SourceFile("examples/ZYMRO.MAC"));
  EXPECT_EQ(RunIn(example, {"sh", "-c", command}, SessionOptions()).code, 0);
  EXPECT_EQ(RunIn(sample, {"macfix", "--batch"}, BatchInput(kBatchAnswers)).code, 0);
  EXPECT_EQ(example.Read("ZYMROUP.MAC"), sample.Read("ZYMROUP.MAC"));
}

// The nine prompts are those the README and macfix(1) list, in their order,
// and the confirmation comes last.
TEST(Docs, ThePromptsAreListedInTheirOrder) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", "line\r\n");
  SessionOptions options;
  options.environment = {"TERM=dumb"};
  const Outcome o = RunIn(dir, {"macfix"}, options, SampleAnswers().Typed());
  ASSERT_EQ(o.code, 0) << o.err;
  // macfix(1) shows each prompt as a line of its own.
  std::vector<std::string> man;
  for (const std::string& line : Lines(SourceFile("man/macfix.1"))) man.push_back(Unescaped(line));
  std::size_t at = 0;
  auto man_at = man.begin();
  int listed = 0;
  for (const auto& row : ReadmeTable({"#", "Prompt", "Answer"})) {
    const std::string prompt = Unquoted(row[1]);
    at = o.terminal.find(prompt, at);
    EXPECT_NE(at, std::string::npos) << prompt;
    if (at == std::string::npos) break;
    man_at = std::find(man_at, man.end(), prompt);
    EXPECT_NE(man_at, man.end()) << "macfix(1): " << prompt;
    if (man_at == man.end()) break;
    listed += !row[0].empty();
  }
  EXPECT_EQ(listed, 9);
}

// The README's example of the merge: the distributed line, the user's entry
// and the merged line, each after its file's name.
TEST(Docs, TheMergeExampleIsWhatFonfixWrites) {
  std::string lines[3];
  const char* names[3] = {"    ZYMRO1.FON:", "    ZYMRO.FON:", "    ZYMROUP.FON:"};
  for (const std::string& line : Lines(SourceFile("README.md")))
    for (int i = 0; i < 3; ++i)
      if (line.rfind(names[i], 0) == 0) lines[i] = line.substr(line.find('{'));
  ASSERT_FALSE(lines[2].empty());
  ScratchDir dir;
  dir.Write("ZYMRO1.FON", lines[0] + "\r\n");
  dir.Write("ZYMRO.FON", lines[1] + "\r\n");
  const Outcome o = RunIn(dir, {"fonfix", "--batch"}, BatchInput(""));
  ASSERT_EQ(o.code, 0) << o.err;
  const std::string merged = dir.Read("ZYMROUP.FON");
  EXPECT_EQ(merged.substr(0, merged.find("\r\n")), lines[2]);
}

// ---- The messages ----------------------------------------------------------

// A message a run ends with or leaves after it, and the run that shows it.
struct Message {
  std::string text;  // the line on standard error, without its line end
  int code;          // the exit code of that run
  std::function<Outcome(const ScratchDir&)> run;
};

std::vector<Message> Messages() {
  std::vector<Message> messages;
  const SessionOptions batch = BatchInput(kBatchAnswers);
  for (const std::string p : {"macfix", "fonfix"}) {
    const bool mac = p == "macfix";
    const std::string input = mac ? "ZYMRO.MAC" : "ZYMRO1.FON";
    const std::string output = mac ? "ZYMROUP.MAC" : "ZYMROUP.FON";
    const auto in_batch = [p, batch](std::function<void(const ScratchDir&)> setup,
                                     std::vector<std::string> more = {}) {
      return [p, batch, setup, more](const ScratchDir& dir) {
        WriteSamples(dir);
        setup(dir);
        std::vector<std::string> argv = {p};
        argv.insert(argv.end(), more.begin(), more.end());
        argv.push_back("--batch");
        return RunIn(dir, argv, batch);
      };
    };
    const auto nothing = [](const ScratchDir&) {};
    messages.push_back({p + ": unrecognized option '--x'", 1, in_batch(nothing, {"--x"})});
    messages.push_back({"Try '" + p + " --help' for more information.", 1, in_batch(nothing, {"--x"})});
    messages.push_back({p + ": write error: No space left on device", 1, [p](const ScratchDir& dir) {
                          return RunIn(dir, {"sh", "-c", "exec " + p + " --help >/dev/full"}, SessionOptions());
                        }});
    messages.push_back({p + ": " + input + ": No such file or directory", 2,
                        in_batch([input](const ScratchDir& dir) { fs::remove(dir.File(input)); })});
    messages.push_back({p + ": nodir: cannot change to this directory: No such file or directory", 3,
                        in_batch(nothing, {"-C", "nodir"})});
    messages.push_back({p + ": the current folder was removed (cd into it again)", 3, [p](const ScratchDir& dir) {
                          return RunIn(dir, {"sh", "-c", "mkdir gone && cd gone && rmdir ../gone && exec " + p + " --batch"},
                                     BatchInput(kBatchAnswers));
                        }});
    messages.push_back({p + ": " + output + ": a symbolic link; not followed", 5,
                        in_batch([output](const ScratchDir& dir) {
                          fs::create_symlink("elsewhere", dir.File(output));
                        })});
    // The message goes to the output named, which it leaves as it was.
    messages.push_back({p + ": " + output + ": is also standard error; not written", 5, [p, output](const ScratchDir& dir) {
                          WriteSamples(dir);
                          dir.Write(output, "kept\r\n");
                          Outcome o = RunIn(dir, {"sh", "-c", "exec " + p + " --batch 2>" + output},
                                            BatchInput(kBatchAnswers));
                          o.err = dir.Read(output);
                          return o;
                        }});
    messages.push_back({p + ": " + output + ": in use by another run", 5, [p, output, batch](const ScratchDir& dir) {
                          WriteSamples(dir);
                          const int fd = ::open(dir.File(output).c_str(), O_RDWR | O_CREAT, 0644);
                          struct flock region = {};
                          region.l_type = F_WRLCK;
                          region.l_whence = SEEK_SET;
                          EXPECT_EQ(::fcntl(fd, F_SETLK, &region), 0);
                          Outcome o = RunIn(dir, {p, "--batch"}, batch);
                          ::close(fd);
                          return o;
                        }});
    // A limit of one block (512 bytes): the output is longer, the message
    // (kept in a file too) shorter.
    messages.push_back({p + ": " + output + ": File too large", 101, [p, mac](const ScratchDir& dir) {
                          WriteSamples(dir);
                          dir.Write(mac ? "ZYMRO.MAC" : "ZYMRO1.FON", Repeated("{entry}+++0000000000\r\n", 100));
                          return RunIn(dir, {"sh", "-c", "ulimit -f 1; exec " + p + " --batch"},
                                     BatchInput(kBatchAnswers));
                        }});
    messages.push_back({p + ": the window is 60x20; the screen needs 80x25", 0, [p](const ScratchDir& dir) {
                          WriteSamples(dir);
                          SessionOptions options;
                          options.rows = 20;
                          options.columns = 60;
                          return RunIn(dir, {p}, options, p == "macfix" ? SampleAnswers().Typed() : "");
                        }});
    messages.push_back({p + ": waiting to be brought to the foreground", 0, [p](const ScratchDir& dir) {
                          WriteSamples(dir);
                          SessionOptions options;
                          options.job_control = true;
                          options.background = true;
                          return RunIn(dir, {p}, options, p == "macfix" ? SampleAnswers().Typed() : "");
                        }});
  }
  const auto in_batch = [](const std::string& p, std::function<void(const ScratchDir&)> setup,
                           std::string answers = kBatchAnswers, std::vector<std::string> more = {}) {
    return [p, setup, answers, more](const ScratchDir& dir) {
      WriteSamples(dir);
      setup(dir);
      std::vector<std::string> argv = {p};
      argv.insert(argv.end(), more.begin(), more.end());
      argv.push_back("--batch");
      return RunIn(dir, argv, BatchInput(answers));
    };
  };
  const auto nothing = [](const ScratchDir&) {};
  const std::string answers = kBatchAnswers;
  messages.push_back({"macfix: standard input: ended before every question was answered", 1,
                      in_batch("macfix", nothing, SampleAnswers().Before("LastName").Batch())});
  messages.push_back({"macfix: the terminal: ended before every question was answered", 1, [](const ScratchDir& dir) {
                        WriteSamples(dir);
                        SessionOptions options;
                        options.environment = {"TERM=dumb"};
                        return RunIn(dir, {"macfix"}, options, SampleAnswers().Before("LastName").Typed() + "\x04");
                      }});
  // A batch run whose answers come from the output: refused before it is emptied.
  messages.push_back({"macfix: ZYMROUP.MAC: is also standard input; not written", 5, [](const ScratchDir& dir) {
                        WriteSamples(dir);
                        dir.Write("ZYMROUP.MAC", kBatchAnswers);
                        return RunIn(dir, {"sh", "-c", "exec macfix --batch <ZYMROUP.MAC"},
                                     BatchInput(kBatchAnswers));
                      }});
  messages.push_back({"macfix: ZYMRO.MAC: several names differ from it only in letter case: Zymro.Mac, zymro.mac", 2,
                      in_batch("macfix", [](const ScratchDir& dir) {
                        fs::remove(dir.File("ZYMRO.MAC"));
                        dir.Write("zymro.mac", "one\r\n");
                        dir.Write("Zymro.Mac", "two\r\n");
                      })});
  messages.push_back({"macfix: ZYMROUP.MAC: is the same file as zymro.mac", 5, in_batch("macfix", [](const ScratchDir& dir) {
                        fs::rename(dir.File("ZYMRO.MAC"), dir.File("zymro.mac"));
                        fs::create_hard_link(dir.File("zymro.mac"), dir.File("ZYMROUP.MAC"));
                      })});
  // One line more than the table holds; from its fourth line on, with the
  // header's three and an unmatched entry, one more again.
  const std::string table_lines = std::to_string(fonfix::kTableLines);
  const std::string directory = TooLargeDirectory();
  messages.push_back({"fonfix: ZYMRO1.FON: more than " + table_lines + " lines", 201, in_batch("fonfix", [directory](const ScratchDir& dir) {
                        dir.Write("ZYMRO1.FON", directory);
                      })});
  messages.push_back({"fonfix: ZYMROUP.FON: more than " + table_lines + " lines with the unmatched entries of ZYMRO.FON", 201,
                      in_batch("fonfix", [directory](const ScratchDir& dir) {
                        dir.Write("ZYMRO1.FON", directory.substr(directory.find("{B4}")));
                        dir.Write("ZYMRO.FON", "{Elsewhere}+++{1}==========\r\n");
                      })});
  messages.push_back({"macfix: ZYMROUP.MAC written: 27 lines, 14 placeholders filled", 0, in_batch("macfix", nothing, answers, {"-v"})});
  messages.push_back({"macfix: answers rejected; ZYMROUP.MAC left empty", 0,
                      in_batch("macfix", nothing, SampleAnswers().Set("Confirmation", "n").Batch(), {"-v"})});
  messages.push_back({"fonfix: ZYMROUP.FON written: 14 lines, 2 entries carried over, 1 added under the new header", 0,
                      in_batch("fonfix", nothing, "", {"-v"})});
  for (const std::string p : {"macfix", "fonfix"}) {
    const std::string input = p == "macfix" ? "ZYMRO.MAC" : "ZYMRO.FON";
    messages.push_back({p + ": " + input + ": no CR line ends; read as one DOS line (convert it with unix2dos)", 0,
                        in_batch(p, [input](const ScratchDir& dir) { dir.Write(input, "{a}\n{b}\n"); })});
    messages.push_back({p + ": " + input + ": LF line ends without CR; a DOS line ends only at CR (convert it with unix2dos)", 0,
                        in_batch(p, [input](const ScratchDir& dir) { dir.Write(input, "{a}\r\n{b}\n{c}\r\n"); })});
  }
  constexpr int kMacroLine = String255::kCapacity;
  constexpr int kDirectoryLine = fonfix::DirectoryLine::kCapacity;
  messages.push_back({"macfix: ZYMRO.MAC: 2 lines longer than " + std::to_string(kMacroLine) +
                          " characters were cut (1,353 bytes dropped)",
                      0, in_batch("macfix", [](const ScratchDir& dir) {
                        dir.Write("ZYMRO.MAC", std::string(kMacroLine + 1000, 'a') + "\r\n" +
                                                   std::string(kMacroLine + 353, 'b') + "\r\n");
                      })});
  messages.push_back({"fonfix: ZYMRO1.FON: 1 line longer than " + std::to_string(kDirectoryLine) +
                          " characters was cut (122 bytes dropped)",
                      0, in_batch("fonfix", [](const ScratchDir& dir) {
                        dir.Write("ZYMRO1.FON", std::string(kDirectoryLine + 122, 'a') + "\r\n");
                      })});
  return messages;
}

// Messages that no run here can show (a root run lists any folder; a file
// changed or removed between two passes takes a fault injected, a refused
// lock another file system, the missing terminal another session), with the
// words the program holds for them.
struct HeldMessage {
  std::string text;
  std::string program;
  std::string words;
};
std::vector<HeldMessage> HeldMessages() {
  std::vector<HeldMessage> held;
  for (const std::string p : {"macfix", "fonfix"}) {
    const std::string input = p == "macfix" ? "ZYMRO.MAC" : "ZYMRO1.FON";
    const std::string output = p == "macfix" ? "ZYMROUP.MAC" : "ZYMROUP.FON";
    const std::string listed = "not found, and the folder cannot be listed to look for other letter cases: ";
    held.push_back({p + ": " + input + ": " + listed + "Permission denied", p, listed});
    const std::string lost = "removed or renamed during the run; the output is lost";
    held.push_back({p + ": " + output + ": " + lost, p, lost});
    // A terminal on standard input without a controlling one (su -c).
    const std::string why = p == "macfix" ? "; reading the answers from standard input" : "; nothing is drawn";
    held.push_back({p + ": /dev/tty: No such device or address" + why, p, why});
    const std::string unlocked = "); a second run in this folder would not have been kept out";
    held.push_back({p + ": " + output + ": could not be locked (No locks available" + unlocked, p, unlocked});
    const std::string changed = "changed during the run; the output was made from what was read";
    held.push_back({p + ": " + input + ": " + changed, p, changed});
  }
  return held;
}

// fonfix's form of a message as the README quotes macfix's.
std::string AsMacfixSays(std::string text) {
  ReplaceAll(text, "fonfix", "macfix");
  for (const char* name : {"ZYMROUP.FON", "ZYMRO1.FON", "ZYMRO.FON"})
    ReplaceAll(text, name, std::string(name) == "ZYMROUP.FON" ? "ZYMROUP.MAC" : "ZYMRO.MAC");
  return text;
}

// Every message listed here is what its run says and is quoted in the
// README (fonfix's there as macfix's, or in fonfix(1)); every message the README and the manual pages quote is one of
// them, and its row in the README's exit-code table has the run's code.
TEST(Docs, EveryQuotedMessageIsWhatAProgramSays) {
  const std::string readme = SourceFile("README.md");
  std::set<std::string> known;
  std::vector<std::pair<std::string, int>> codes;
  for (const Message& m : Messages()) {
    ScratchDir dir;
    const Outcome o = m.run(dir);
    EXPECT_EQ(o.code, m.code) << m.text << "\n" << o.err;
    EXPECT_TRUE(Holds("\n" + o.err, "\n" + m.text + "\n")) << m.text << "\nwas:\n" << o.err;
    EXPECT_TRUE(Holds(readme, "`" + m.text + "`") || Holds(readme, "`" + AsMacfixSays(m.text) + "`") ||
                Holds(ManText("fonfix"), "\"" + m.text + "\""))
        << "no page quotes: " << m.text;
    known.insert(m.text);
    codes.emplace_back(m.text, m.code);
  }
  for (const HeldMessage& m : HeldMessages()) {
    EXPECT_TRUE(Holds(FileText(ProgramPath(m.program)), m.words)) << m.words;
    known.insert(m.text);
  }
  std::string joined = readme;
  ReplaceAll(joined, "\n", " ");
  for (const char* program : {"macfix: ", "fonfix: "}) {
    for (const std::string& quoted : Quoted(joined, '`', program))
      EXPECT_TRUE(known.count(quoted)) << "README quotes a message no run shows: " << quoted;
    for (const char* page : {"macfix", "fonfix"})
      for (const std::string& quoted : Quoted(ManText(page), '"', program))
        EXPECT_TRUE(known.count(quoted)) << page << "(1) quotes a message no run shows: " << quoted;
  }
  // A message of the exit-code table stands in a row of its code.
  for (const auto& row : ReadmeTable({"Code", "When"})) {
    for (const auto& [text, code] : codes) {
      if (row.size() < 3 || !Holds(row[2], "`" + text + "`")) continue;
      EXPECT_EQ(row[0].substr(0, row[0].find_first_of(" -")), std::to_string(code)) << text;
    }
  }
  // The report line of error 201 as quoted, with CR LF.
  ScratchDir dir;
  dir.Write("ZYMRO1.FON", TooLargeDirectory());
  dir.Write("ZYMRO.FON", "");
  const Outcome o = RunIn(dir, {"fonfix", "--batch"}, BatchInput(""));
  ASSERT_GE(o.out.size(), 2u);
  EXPECT_EQ(o.out.substr(o.out.size() - 2), "\r\n");
  const std::string report = o.out.substr(0, o.out.size() - 2);
  EXPECT_TRUE(Holds(readme, "`" + report + "`")) << report;
  EXPECT_TRUE(Holds(ManText("fonfix"), "\"" + report + "\"")) << report;
}

// ---- Options and exit codes ------------------------------------------------

// The one table of the options and exit codes that README, the manual pages
// and --help must each name, and the programs they are of.
struct Option {
  std::vector<std::string> spellings;
};
const Option kOptions[] = {
    {{"--batch"}}, {{"-C", "--directory"}}, {{"-v", "--verbose"}}, {{"-h", "--help"}}, {{"-V", "--version"}},
};
struct Code {
  std::string readme;               // the first cell of its README rows
  std::vector<std::string> numbers;  // as --help and the manual page name it
  bool macfix, fonfix;
};
const Code kCodes[] = {
    {"0", {"0"}, true, true},          {"1", {"1"}, true, true},
    {"2", {"2"}, true, true},          {"3", {"3"}, true, true},
    {"4", {"4"}, true, true},          {"5", {"5"}, true, true},
    {"101", {"101"}, true, true},      {"150-162", {"150", "162"}, true, true},
    {"201", {"201"}, false, true},     {"255", {"255"}, true, true},
    {"130 (shell)", {"130"}, true, true},
};

// Whether the text holds the word, with none of the characters that make
// up such words on either side of it.
bool NamesWord(const std::string& text, const std::string& word, const std::string& word_characters) {
  for (std::size_t at = 0; (at = text.find(word, at)) != std::string::npos; ++at) {
    const bool clear_before = at == 0 || word_characters.find(text[at - 1]) == std::string::npos;
    const std::size_t end = at + word.size();
    const bool clear_after = end == text.size() || word_characters.find(text[end]) == std::string::npos;
    if (clear_before && clear_after) return true;
  }
  return false;
}
bool NamesNumber(const std::string& text, const std::string& number) {
  return NamesWord(text, number, "0123456789");
}
// An option's spelling as a word of its own: "-v" is not in "--verbose".
bool NamesOption(const std::string& text, const std::string& spelling) {
  return NamesWord(text, spelling, "-abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
}

TEST(Docs, ReadmeManualPagesAndHelpAgreeOnOptionsAndExitCodes) {
  std::string readme_options;
  std::string readme_option_rows;
  for (const auto& row : ReadmeTable({"Option", "`macfix`", "`fonfix`"})) {
    readme_options += row[0] + "\n";
    for (const std::string& cell : row) readme_option_rows += cell + "\n";
  }
  std::set<std::string> code_rows;
  std::string fonfix_only;
  for (const auto& row : ReadmeTable({"Code", "When"})) {
    code_rows.insert(row[0]);
    if (row[0] == "201") fonfix_only += row[1] + "\n";
  }
  for (const std::string program : {"macfix", "fonfix"}) {
    ScratchDir dir;
    const Outcome help = RunIn(dir, {program, "--help"}, SessionOptions());
    ASSERT_EQ(help.code, 0);
    // The first line of --version, as the README quotes macfix's.
    const Outcome version = RunIn(dir, {program, "--version"}, SessionOptions());
    const std::string first_line = version.out.substr(0, version.out.find('\n'));
    EXPECT_EQ(first_line, program + " (zymrofix) " ZYMRO_PACKAGE_VERSION);
    if (program == "macfix") {
      EXPECT_TRUE(Holds(readme_option_rows, "`" + first_line + "`")) << first_line;
    }
    const std::string options_page = ManSection(program, "OPTIONS");
    const std::string synopsis = ManSection(program, "SYNOPSIS");
    for (const Option& option : kOptions) {
      for (const std::string& spelling : option.spellings) {
        EXPECT_TRUE(Holds(readme_options, "`" + spelling)) << "README: " << spelling;
        EXPECT_TRUE(NamesOption(help.out, spelling)) << program << " --help: " << spelling;
        EXPECT_TRUE(NamesOption(options_page, spelling)) << program << "(1): " << spelling;
      }
      EXPECT_TRUE(NamesOption(synopsis, option.spellings[0])) << program << "(1) synopsis";
    }
    const std::string help_codes = help.out.substr(help.out.find("Exit codes:"));
    const std::string page_codes = ManSection(program, "EXIT STATUS");
    for (const Code& code : kCodes) {
      const bool of_it = program == "macfix" ? code.macfix : code.fonfix;
      if (of_it) {
        EXPECT_TRUE(code_rows.count(code.readme)) << "README: exit code " << code.readme;
      }
      for (const std::string& number : code.numbers) {
        EXPECT_EQ(NamesNumber(help_codes, number), of_it) << program << " --help: " << number;
        EXPECT_EQ(NamesNumber(page_codes, number), of_it) << program << "(1): " << number;
      }
    }
  }
  EXPECT_TRUE(Holds(fonfix_only, "fonfix")) << "README: 201 is fonfix's";
}

// ---- What the pages say besides ------------------------------------------

// The README's keys are macfix(1)'s: each key it names is in the KEYS
// section.
TEST(Docs, TheKeysTableNamesTheManualsKeys) {
  const std::string keys = ManSection("macfix", "KEYS");
  int named = 0;
  for (const auto& row : ReadmeTable({"Key", "Does"})) {
    std::string cell = row[0] + ", ";
    for (std::size_t at; (at = cell.find(", ")) != std::string::npos; cell.erase(0, at + 2)) {
      EXPECT_TRUE(NamesOption(keys, cell.substr(0, at))) << cell.substr(0, at);
      ++named;
    }
  }
  EXPECT_EQ(named, 9);
}

// The README's first screen says what the programs do, the two commands and
// the run on one's own files, with the output copied into place.
TEST(Docs, TheReadmeFirstScreenShowsTheRunOnYourOwnFiles) {
  const std::vector<std::string> lines = Lines(SourceFile("README.md"));
  std::string first_screen;
  for (std::size_t i = 0; i < lines.size() && i < 30; ++i) first_screen += lines[i] + "\n";
  for (const char* needed : {"macfix", "fonfix", "ZYMROUP.MAC", "ZYMROUP.FON", "scripts/run-example.sh macfix",
                             "scripts/test.sh", "cp ZYMROUP.MAC ZYMRO.MAC", "cp ZYMROUP.FON ZYMRO.FON"})
    EXPECT_TRUE(Holds(first_screen, needed)) << needed;
}

// CONTRIBUTING says where the unit tests are: every source file without its
// _test.cc beside it is named as one that is tested otherwise.
TEST(Docs, ContributingNamesTheFilesWithoutAUnitTestBeside) {
  const std::string contributing = SourceFile("CONTRIBUTING.md");
  const std::string root = SourceRoot();
  for (const char* folder : {"base", "run", "files", "terminal", "console", "start", "macfix", "fonfix"}) {
    for (const auto& entry : fs::directory_iterator(root + "/" + folder)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() != ".cc" || name.find("_test.cc") != std::string::npos) continue;
      if (fs::exists(root + "/" + folder + "/" + name.substr(0, name.size() - 3) + "_test.cc")) continue;
      EXPECT_TRUE(Holds(contributing, "`" + std::string(folder) + "/" + name + "`")) << folder << "/" << name;
    }
  }
}

// macfix(1) on the title bar: ten lines fill ten of the 45 cells.
TEST(Docs, TheTitleBarFillsAsTheManualSays) {
  ScratchDir ten;
  ten.Write("ZYMRO.MAC", Repeated("line\r\n", 10));
  PtySession s(ten.path(), {ProgramPath("macfix")});
  for (const char c : SampleAnswers().Typed()) {
    if (c == '\r') s.Settle(40);
    s.Type(std::string(1, c));
  }
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0);
  int cells = 0;
  for (int column = 16; column <= 60; ++column) cells += s.Cell(column, 14).glyph == U'\u2593';
  EXPECT_EQ(cells, 10);
  EXPECT_TRUE(Holds(ManText("macfix"), "a file of fewer than 45 lines fills as many cells as it has lines"));
}

}  // namespace
}  // namespace zymro::testing
