// Files no user should have, handled within the limits and in time that grows
// with their size: binary data, lines of a megabyte, a million lines, and a
// directory that fills the table exactly. (NUL bytes: macfix_nul_bytes_stay_bytes.)
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "fonfix/directory_table.h"
#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {


struct Result {
  int exit_code;
  std::string output;
  double seconds;
};

Result Macfix(const std::string& input) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", input);
  SessionOptions options;
  options.stdin_from_terminal = false;
  options.stdin_bytes = kBatchAnswers;
  auto start = std::chrono::steady_clock::now();
  PtySession s(dir.path(), {ProgramPath("macfix"), "--batch"}, options);
  EXPECT_TRUE(s.WaitForExit(120000));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(dir.Read("ZYMRO.MAC"), input);
  return {s.exit_code(), dir.Read("ZYMROUP.MAC"), seconds};
}

// The lines of a written file: every one must end in CR LF.
std::vector<std::string> OutputLines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t end = output.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF";
    if (end == std::string::npos) break;
    lines.push_back(output.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST(Hostile, BinaryDataStaysBytes) {
  std::mt19937 random(7);
  std::string binary;
  for (int i = 0; i < 200000; ++i) {
    char byte = static_cast<char>(random() % 256);
    binary += byte == 26 ? 'z' : byte;  // Ctrl-Z would end the file
  }
  Result r = Macfix(binary);
  EXPECT_EQ(r.exit_code, 0);
  std::vector<std::string> lines = OutputLines(r.output);
  std::size_t line_ends = 0;
  for (std::size_t i = 0; i < binary.size(); ++i)
    if (binary[i] == '\r') ++line_ends;
  EXPECT_GE(lines.size(), line_ends);
  EXPECT_LE(lines.size(), line_ends + 1);
  for (const std::string& line : lines) EXPECT_LE(line.size(), static_cast<std::size_t>(String255::kCapacity));
}

TEST(Hostile, MegabyteLinesAreCutToTheMacroLine) {
  const std::string big(1 << 20, 'q');
  const std::string cut(String255::kCapacity, 'q');
  Result r = Macfix(big + "\r\n" + big + "FORENAME\r\nend FORENAME\r\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, cut + "\r\n" + cut + "\r\nend " + SampleAnswerOf("FirstName").kept + "\r\n");
}

TEST(Hostile, AMillionLinesInTimeThatGrowsWithTheSize) {
  auto lines = [](int count) {
    std::string text;
    text.reserve(static_cast<std::size_t>(count) * 20);
    for (int i = 0; i < count; ++i) text += "SURN line of CITY\r\n";
    return text;
  };
  Result small = Macfix(lines(100000));
  Result large = Macfix(lines(1000000));
  EXPECT_EQ(large.exit_code, 0);
  EXPECT_EQ(OutputLines(large.output).size(), 1000000u);
  EXPECT_EQ(large.output.substr(0, 26), "Marsh line of Eastbrook\r\nM");
  // Ten times the lines may take ten times as long, not a hundred: allow
  // thirty, with a floor for the start-up of the runs.
  EXPECT_LT(large.seconds, 30 * small.seconds + 1.0) << small.seconds << " " << large.seconds;
}

TEST(Hostile, ADirectoryThatFillsTheTableWithBinaryAndHugeLines) {
  // As many lines as the table holds: entries, a NUL-filled line, binary
  // bytes, a megabyte line and a last entry; the user's directory holds the
  // same kinds of junk.
  using fonfix::kTableLines;
  constexpr std::size_t kWidth = fonfix::DirectoryLine::kCapacity;
  std::mt19937 random(11);
  std::vector<std::string> lines;
  for (int i = 1; i <= kTableLines - 4; ++i) lines.push_back("{Board " + std::to_string(i) + "}+++0000000000/end");
  lines.push_back(std::string("\0\0{\0}\0", 6));
  std::string binary;
  for (int i = 0; i < 150; ++i) {
    char byte = static_cast<char>(random() % 256);
    binary += byte == '\r' || byte == 26 ? 'x' : byte;
  }
  lines.push_back(binary);
  lines.push_back(std::string(1 << 20, 'w'));
  lines.push_back("{Last}+++0000000000");
  std::string updated;
  for (const std::string& line : lines) updated += line + "\r\n";
  const std::string old = "{Board 7}+++{hostile}==========\r\n" + std::string(1 << 20, 'v') +
                          "\r\n" + std::string("\0\0\0", 3) + "\r\n{Last}+++{x}==========";

  ScratchDir dir;
  dir.Write("ZYMRO1.FON", updated);
  dir.Write("ZYMRO.FON", old);
  PtySession s(dir.path(), {ProgramPath("fonfix"), "--batch"});
  ASSERT_TRUE(s.WaitForExit(60000));
  EXPECT_EQ(s.exit_code(), 0) << s.Stdout() << s.Stderr();
  EXPECT_EQ(dir.Read("ZYMRO1.FON"), updated);
  EXPECT_EQ(dir.Read("ZYMRO.FON"), old);
  std::vector<std::string> out = OutputLines(dir.Read("ZYMROUP.FON"));
  ASSERT_EQ(out.size(), static_cast<std::size_t>(kTableLines));
  for (const std::string& line : out) EXPECT_LE(line.size(), kWidth);
  EXPECT_EQ(out[6], "{Board 7}+++{hostile} /end");
  EXPECT_EQ(out[kTableLines - 4], lines[kTableLines - 4]);
  EXPECT_EQ(out[kTableLines - 2], std::string(kWidth, 'w'));
  EXPECT_EQ(out[kTableLines - 1], "{Last}+++{x}       ");
}

}  // namespace
}  // namespace zymro::testing
