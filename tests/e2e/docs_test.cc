// The README, the manual pages and --help say what the programs do: each
// claim checked here is put next to a run that shows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fonfix/directory_table.h"
#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {

namespace fs = std::filesystem;

// The build maps the source folder out of __FILE__, so CMake names it.
std::string SourceRoot() { return ZYMRO_SOURCE_DIR; }

std::string SourceFile(const std::string& name) {
  std::ifstream in(SourceRoot() + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The manual page's text with the roff escapes these checks meet undone.
std::string ManPage(const std::string& program) {
  std::string text = SourceFile("man/" + program + ".1");
  for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
  for (std::size_t at; (at = text.find("\n.BR ")) != std::string::npos;) text.replace(at, 5, "\n");
  for (std::size_t at; (at = text.find('\n')) != std::string::npos;) text[at] = ' ';
  return text;
}

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

Outcome Batch(const ScratchDir& dir, const std::string& program, const std::string& answers = "",
              const std::vector<std::string>& more = {}) {
  std::vector<std::string> argv = {ProgramPath(program)};
  argv.insert(argv.end(), more.begin(), more.end());
  argv.push_back("--batch");
  SessionOptions options;
  options.stdin_from_terminal = false;
  options.stdin_bytes = answers;
  PtySession s(dir.path(), argv, options);
  EXPECT_TRUE(s.WaitForExit());
  return {s.exit_code(), s.Stdout(), s.Stderr()};
}

std::string WithoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

TEST(Docs, TheReadmeQuotesWhatTheProgramsSay) {
  const std::string readme = SourceFile("README.md");
  // The report line of error 201, with CR LF, and its reason.
  {
    ScratchDir dir;
    std::string updated;
    for (int i = 1; i <= fonfix::kTableLines + 1; ++i) updated += "{B" + std::to_string(i) + "}+++0000000000\r\n";
    dir.Write("ZYMRO1.FON", updated);
    dir.Write("ZYMRO.FON", "");
    const Outcome o = Batch(dir, "fonfix");
    EXPECT_EQ(o.code, 201);
    EXPECT_EQ(o.out.substr(o.out.size() - 2), "\r\n");
    EXPECT_TRUE(Holds(readme, "`" + WithoutLineEnd(o.out) + "`")) << o.out;
    EXPECT_TRUE(Holds(readme, "`" + WithoutLineEnd(o.err) + "`")) << o.err;
    EXPECT_TRUE(Holds(readme, "ended by CR LF"));
    EXPECT_TRUE(Holds(ManPage("fonfix"), WithoutLineEnd(o.out)));
  }
  // Two names that differ only in letter case: error 2, both named.
  {
    ScratchDir dir;
    dir.Write("zymro.mac", "one\r\n");
    dir.Write("Zymro.Mac", "two\r\n");
    const Outcome o = Batch(dir, "macfix");
    EXPECT_EQ(o.code, 2);
    const std::string prefix = "macfix: ZYMRO.MAC: several names differ from it only in letter case: ";
    EXPECT_TRUE(o.err == prefix + "zymro.mac, Zymro.Mac\n" || o.err == prefix + "Zymro.Mac, zymro.mac\n")
        << o.err;
    EXPECT_TRUE(Holds(readme, "`" + prefix + "zymro.mac, Zymro.Mac`"));
  }
  // The summaries of -v on the samples.
  {
    ScratchDir dir;
    for (const char* name : {"ZYMRO.MAC", "ZYMRO.FON", "ZYMRO1.FON"})
      dir.Write(name, SourceFile(std::string("examples/") + name));
    for (const std::string program : {"macfix", "fonfix"}) {
      const Outcome o = Batch(dir, program, kBatchAnswers, {"-v"});
      EXPECT_EQ(o.code, 0);
      EXPECT_TRUE(Holds(readme, "`" + WithoutLineEnd(o.err) + "`")) << o.err;
      EXPECT_TRUE(Holds(ManPage(program), WithoutLineEnd(o.err.substr(8)))) << o.err;
    }
  }
}

// The README says where the unit tests are: every source file without its
// _test.cc beside it is named as one that is tested otherwise.
TEST(Docs, TheReadmeNamesTheFilesWithoutAUnitTestBeside) {
  const std::string readme = SourceFile("README.md");
  EXPECT_FALSE(Holds(readme, "Each `foo.cc` has its `foo_test.cc` beside it"));
  const std::string root = SourceRoot();
  for (const char* folder : {"base", "run", "files", "terminal", "console", "start", "macfix", "fonfix"}) {
    for (const auto& entry : fs::directory_iterator(root + "/" + folder)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() != ".cc" || name.find("_test.cc") != std::string::npos) continue;
      if (fs::exists(root + "/" + folder + "/" + name.substr(0, name.size() - 3) + "_test.cc")) continue;
      EXPECT_TRUE(Holds(readme, "`" + std::string(folder) + "/" + name + "`")) << folder << "/" << name;
    }
  }
}

// macfix(1) and --help on the answers: a drive and colon stays as typed, the
// phone number and birth date are any 10 and 6 characters, and the title bar
// fills one cell a line.
TEST(Docs, TheManualAndTheHelpSayHowTheAnswersAreTaken) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", "up C:\\ZYMRO\\ cap c:\\zymro\\ dial 0000000000| born 000000|\r\n");
  const Outcome o = Batch(dir, "macfix",
                          SampleAnswers()
                              .Set("UploadPath", "D:")
                              .Set("CapturePath", "E:\\pics")
                              .Set("Phone", "80-555-01x")
                              .Set("BirthDate", "ab/cd!")
                              .Batch());
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(dir.Read("ZYMROUP.MAC"), "up D: cap E:\\pics\\ dial 80-555-01x| born ab/cd!|\r\n");
  const std::string page = ManPage("macfix");
  EXPECT_TRUE(Holds(page, "a drive and colon alone, such as D: , stays as typed"));
  EXPECT_FALSE(Holds(page, "a longer path without a final backslash gets one"));

  ScratchDir empty;
  const Outcome help = Batch(empty, "macfix", "", {"--help"});
  EXPECT_TRUE(Holds(help.out, "phone number (10 characters),\nbirth date (6 characters)")) << help.out;
  EXPECT_FALSE(Holds(help.out, "digits"));

  // Ten lines fill ten of the 45 cells.
  ScratchDir ten;
  std::string lines;
  for (int i = 0; i < 10; ++i) lines += "line\r\n";
  ten.Write("ZYMRO.MAC", lines);
  PtySession s(ten.path(), {ProgramPath("macfix")});
  for (const std::string& answer : SampleAnswers().List()) {
    s.Settle(60);
    s.Type(answer + "\r");
  }
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0);
  int cells = 0;
  for (int column = 16; column <= 60; ++column) cells += s.Cell(column, 14).glyph == U'\u2593';
  EXPECT_EQ(cells, 10);
  EXPECT_TRUE(Holds(page, "a file of fewer than 45 lines fills as many cells as it has lines"));
  EXPECT_FALSE(Holds(page, "a bar of 45 cells that fills while the lines are written"));
}

}  // namespace
}  // namespace zymro::testing
