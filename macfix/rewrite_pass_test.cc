// The block-at-a-time pass against the line at a time calls it stands for
// (AtEndOfFile, ReadLine, RewriteMacroLine, WriteLine, then the bar), each
// after the count of the lines it goes with (CountLines, or a line at a
// time): the same reads and writes in the same order, the bar moved after
// the same writes, the same bytes out, the same placeholders counted, the
// same failure at the same step, the input's lines tallied alike (kept, cut
// with the bytes dropped, an LF in a line, a line ended at CR) and the same
// warnings once the files are closed; on generated files of every awkward
// shape, with every read and every write failing in turn, with reads that
// return less than asked, and with each way of making the block masks.
#include "macfix/rewrite_pass.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/byte_masks.h"
#include "files/file_calls.h"
#include "tests/support/pass_reference.h"
#include "tests/support/sample_profile.h"

namespace zymro::macfix {
namespace {

using reference::Files;
using reference::Outcome;
using reference::PassOnce;

// Lines of every length around the block's edges and the 255-byte cut, with
// every kind of end (CR LF, CR alone, CR CR LF, LF alone inside a line,
// none at the file's end), placeholders and noted bytes anywhere (across
// block edges too), NUL and Ctrl-Z bytes.
std::string GeneratedFile(std::mt19937& random) {
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const char* const kPieces[] = {
      "FORENAME", "SURN",     "CITY",  "STATE",       "0000000000|", "000-000-0000",
      "000000|",  "00-00-00", "~0000", "C:\\ZYMRO\\", "c:\\zymro\\", "(Graphics Prompt) {send N|",
      "{send |",  "R",        "T",     "0",           ":",           "("};
  const int kLengths[] = {0,   1,   2,   60,  125, 126, 127, 128, 129,
                          130, 200, 253, 254, 255, 256, 257, 300, 400};
  const char* const kEnds[] = {"\r\n", "\r\n", "\r\n", "\r", "\r\r\n", "\n", "\r\n\n"};
  std::string file;
  const int lines = 1 + pick(14);
  for (int i = 0; i < lines; ++i) {
    const int length = kLengths[pick(sizeof kLengths / sizeof *kLengths)];
    std::string line;
    while (static_cast<int>(line.size()) < length) {
      const int kind = pick(10);
      if (kind < 2)
        line += kPieces[pick(sizeof kPieces / sizeof *kPieces)];
      else if (kind == 2)
        line += '\0';
      else
        line += static_cast<char>('a' + pick(26));
    }
    line.resize(static_cast<std::size_t>(length));
    file += line;
    if (i + 1 < lines || pick(3) != 0) file += kEnds[pick(sizeof kEnds / sizeof *kEnds)];
  }
  if (pick(8) == 0)
    file.insert(static_cast<std::size_t>(pick(static_cast<int>(file.size()) + 1)), "\x1A");
  return file;
}

// Files whose line ends fall exactly on the block edges.
std::vector<std::string> EdgeFiles() {
  const std::string a127(127, 'a'), b126(126, 'b');
  return {
      "",
      "\x1A"
      "FORENAME\r\n",
      a127 + "\r\nFORENAME\r\n",            // CR ends the block, LF begins the next
      b126 + "\r\nSURN\r\n",                // CR LF end the block
      a127 + "\rCITY",                      // CR alone at the block's end, a last line without CR
      std::string(125, 'c') + "STATE\r\n",  // a placeholder across the edge
      std::string(255, 'd') + "\r\n" + std::string(256, 'e') + "CITY\r\n" + std::string(383, 'f') +
          "\r",
      std::string(128, 'g') + std::string(127, 'h') + "\r\n",  // 255 bytes over two blocks
      "lf\nonly\nFORENAME\n",
      std::string(130, 'q') + "\x1A" + "after\r\n",
      // LFs for the tally: one that begins a block inside a line, one right
      // after the LF that ends a line across the edge, one only in the bytes
      // cut from a long line, and one late in a file of DOS lines.
      std::string(128, 'x') + "\nabc\r\n",
      a127 + "\r\n\nz\r\n",
      std::string(280, 'k') + "\n" + std::string(20, 'k') + "\r\nSURN\r\n",
      [] {
        std::string dos;
        for (int i = 0; i < 60; ++i) dos += "ok CITY\r\n";
        return dos + "a\nb\r\n";
      }(),
  };
}

UserProfile Answers(bool empty_first_name) {
  UserProfile p = zymro::testing::SampleProfile();
  if (empty_first_name) p.FirstName = "";
  return p;
}

TEST(RewriteLines, ReadsWritesAndFailsAsTheLineAtATimeCalls) {
  std::vector<std::string> files = EdgeFiles();
  std::mt19937 random(18);
  for (int i = 0; i < 40; ++i) files.push_back(GeneratedFile(random));
  SetFileCalls(&reference::kFiles);
  for (MaskKernel kernel : {MaskKernel::kPlain, MaskKernel::kSse2, MaskKernel::kAvx2}) {
    UseMaskKernel(kernel);
    for (std::size_t f = 0; f < files.size(); ++f) {
      Files::input = files[f];
      for (std::size_t chunk : {128, 100, 7}) {
        for (bool empty_first_name : {false, true}) {
          const UserProfile profile = Answers(empty_first_name);
          const Outcome good = PassOnce(false, profile, 0, 0, chunk);
          const int reads = Files::reads, writes = Files::writes;
          const std::string label = "file " + std::to_string(f) + ", reads of " +
                                    std::to_string(chunk) +
                                    (empty_first_name ? ", an empty first name" : "") + ", masks " +
                                    std::to_string(static_cast<int>(CurrentMaskKernel()));
          ASSERT_EQ(PassOnce(true, profile, 0, 0, chunk), good) << label;
          for (int n = 1; n <= reads; ++n)
            ASSERT_EQ(PassOnce(true, profile, n, 0, chunk), PassOnce(false, profile, n, 0, chunk))
                << label << ", read " << n << " failing";
          for (int n = 1; n <= writes; ++n)
            ASSERT_EQ(PassOnce(true, profile, 0, n, chunk), PassOnce(false, profile, 0, n, chunk))
                << label << ", write " << n << " failing";
        }
      }
    }
  }
  UseMaskKernel(StartMaskKernel());
  SetFileCalls(nullptr);
}

}  // namespace
}  // namespace zymro::macfix
