// Reads arbitrary bytes as a DOS text file and checks the lines read against
// a plain model of how lines end, then writes the lines back out; and checks
// the warnings that closing the input gives after a pass over its lines.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/text_file.h"
#include "fuzz/dos_lines.h"
#include "run/run_notes.h"

namespace {

using zymro::TextFile;

const std::uint8_t* g_data;
std::size_t g_size;
std::size_t g_read_at;
std::size_t g_chunk;  // bytes a read call returns at most: varies the blocks
std::string g_written;
std::vector<std::size_t> g_write_sizes;

int FakeOpen(const char*, int, mode_t) { return 1000; }
ssize_t FakeRead(int, void* buffer, size_t count) {
  std::size_t n = std::min({count, g_chunk, g_size - g_read_at});
  std::memcpy(buffer, g_data + g_read_at, n);
  g_read_at += n;
  return static_cast<ssize_t>(n);
}
ssize_t FakeWrite(int, const void* buffer, size_t count) {
  g_written.append(static_cast<const char*>(buffer), count);
  g_write_sizes.push_back(count);
  return static_cast<ssize_t>(count);
}
int FakeClose(int) { return 0; }
const zymro::FileCalls kFake = {FakeOpen, FakeRead, FakeWrite, FakeClose};

void Check(bool condition) {
  if (!condition) std::abort();
}

// What a pass or a count tallied of the lines it passed.
struct Tallies {
  bool lf, at_cr;
  std::int64_t cut, dropped;
  bool operator==(const Tallies&) const = default;
};
Tallies TalliesOf(const TextFile& file) {
  return {file.lf_in_line, file.line_ended_at_cr, file.lines_cut, file.bytes_dropped};
}

// Reads the lines a line at a time, then counts them with CountLines, to
// the end and to the number read: the same number, and the same tallies.
void CheckCounting(TextFile& in, const std::vector<std::string>& expected) {
  g_read_at = 0;
  Check(zymro::OpenForReading(in, "IN") == 0);
  long counted = 0;
  bool at_end = false;
  for (;;) {
    Check(zymro::AtEndOfFile(in, at_end) == 0);
    if (at_end) break;
    ++counted;
    zymro::BoundedString<100> line;
    bool in_rest = false;
    Check(zymro::ReadLine(in, line, in_rest) == 0);
  }
  Check(counted == static_cast<long>(expected.size()));
  const Tallies read = TalliesOf(in);
  for (const std::int64_t limit : {INT64_MAX, static_cast<std::int64_t>(counted)}) {
    g_read_at = 0;
    Check(zymro::OpenForReading(in, "IN") == 0);
    std::int64_t lines = 0;
    bool within = false;
    Check(zymro::CountLines(in, limit, lines, within, 100) == 0);
    Check(lines == counted);
    Check(TalliesOf(in) == read);
  }
}

// Copies the lines to an output, odd lines by the piece at a time calls and
// even ones by the whole-line ones; the output holds them with CR LF ends,
// written in whole blocks.
void CheckCopying(TextFile& in, const std::vector<std::string>& expected) {
  g_read_at = 0;
  Check(zymro::OpenForReading(in, "IN") == 0);
  TextFile out;
  Check(zymro::CreateForWriting(out, "OUT") == 0);
  std::string expected_output;
  bool at_end = false;
  for (const std::string& line : expected) {
    Check(zymro::AtEndOfFile(in, at_end) == 0 && !at_end);
    zymro::BoundedString<100> got;
    const bool whole = expected_output.size() % 2 == 0;
    bool where = false;
    if (whole) {
      Check(zymro::ReadLine(in, got, where) == 0);
    } else {
      Check(zymro::ReadString(in, got) == 0);
      Check(zymro::SkipToNextLine(in) == 0);
    }
    Check(std::string(reinterpret_cast<const char*>(got.data()), got.length()) == line);
    if (whole) {
      Check(zymro::WriteLine(out, got, where) == 0);
    } else {
      Check(zymro::WriteString(out, got) == 0);
      Check(zymro::EndLine(out) == 0);
    }
    expected_output += line + "\r\n";
  }
  Check(zymro::AtEndOfFile(in, at_end) == 0 && at_end);
  Check(zymro::CloseFile(out) == 0);
  Check(zymro::CloseFile(in) == 0);
  Check(g_written == expected_output);
  for (std::size_t i = 0; i + 1 < g_write_sizes.size(); ++i) Check(g_write_sizes[i] == 128);
}

// "1,353".
std::string Grouped(std::size_t count) {
  std::string digits = std::to_string(count);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// The warnings after reading every line of the data as 100-character lines:
// an LF that is no CR's line end (a file without CR reads as one line), and
// the lines cut with the bytes they lost.
std::vector<std::string> ModelWarnings(const std::string& data) {
  const std::string text = data.substr(0, data.find('\x1A'));
  std::vector<std::string> warnings;
  bool lone_lf = false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) lone_lf = true;
  if (lone_lf)
    warnings.push_back(text.find('\r') != std::string::npos
                           ? "LF line ends without CR; a DOS line ends only at CR (convert it with "
                             "unix2dos)"
                           : "no CR line ends; read as one DOS line (convert it with unix2dos)");
  std::size_t cut = 0, dropped = 0;
  for (const std::string& line : ModelLines(text, std::string::npos)) {
    if (line.size() <= 100) continue;
    ++cut;
    dropped += line.size() - 100;
  }
  if (cut > 0)
    warnings.push_back(Grouped(cut) +
                       (cut == 1 ? " line longer than 100 characters was cut ("
                                 : " lines longer than 100 characters were cut (") +
                       Grouped(dropped) + (dropped == 1 ? " byte dropped)" : " bytes dropped)"));
  return warnings;
}

// Reads every line whole, closes the input and compares its warnings.
void CheckWarnings(TextFile& in, const std::string& data) {
  zymro::ClearWarnings();
  g_read_at = 0;
  Check(zymro::OpenForReading(in, "IN") == 0);
  bool at_end = false;
  for (;;) {
    Check(zymro::AtEndOfFile(in, at_end) == 0);
    if (at_end) break;
    zymro::BoundedString<100> line;
    bool in_rest = false;
    Check(zymro::ReadLine(in, line, in_rest) == 0);
  }
  Check(zymro::CloseFile(in) == 0);
  std::vector<std::string> got;
  for (int i = 0; i < zymro::WarningCount(); ++i) {
    zymro::Text file, cause;
    zymro::NotedWarning(i, file, cause);
    Check(std::string(reinterpret_cast<const char*>(file.data()), file.length()) == "IN");
    got.emplace_back(reinterpret_cast<const char*>(cause.data()), cause.length());
  }
  Check(got == ModelWarnings(data));
  zymro::ClearWarnings();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  g_chunk = 1 + data[0] % 128;
  g_data = data + 1;
  g_size = size - 1;
  g_written.clear();
  g_write_sizes.clear();
  zymro::SetFileCalls(&kFake);
  const std::string input(reinterpret_cast<const char*>(g_data), g_size);
  const std::vector<std::string> expected = ModelLines(input, 100);
  TextFile in;
  CheckCounting(in, expected);
  CheckCopying(in, expected);
  CheckWarnings(in, input);
  zymro::SetFileCalls(nullptr);
  return 0;
}
