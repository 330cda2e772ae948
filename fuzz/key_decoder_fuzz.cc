// Builds a stream of key presses from the fuzzer's bytes, encodes each the
// way a UTF-8 terminal sends it, and checks that the decoder gives back
// exactly the keys: no sequence is half read as Esc plus letters.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "terminal/key_decoder.h"

namespace {

using zymro::kKeyWithoutCode;
using zymro::kNoKeyYet;

constexpr int kNothing = -100;  // a report, not a key: nothing comes out

struct Press {
  std::string bytes;
  int key;
  bool pause_after;  // the terminal sends nothing for a while afterwards
};

void Collect(zymro::KeyDecoder& decoder, int key, std::vector<int>& got) {
  if (key < kKeyWithoutCode - 1 || key > 255) std::abort();
  if (key != kNoKeyYet) got.push_back(key);
  int queued = decoder.Queued();
  if (queued != kNoKeyYet) got.push_back(queued);
}

Press Make(std::uint8_t kind, std::uint8_t value) {
  static const char* const kSequences[] = {"\x1b[A", "\x1b[B", "\x1b[1;5D", "\x1b[3~", "\x1b[15~",
                                           "\x1bOP",  "\x1bOH", "\x1b[[C",   "\x1bO1;5P", "\x1b[H",
                                           "\x1b\x1b[A", "\x1b\x1bOP"};
  static const char* const kReports[] = {"\x1b[200~", "\x1b[201~", "\x1b[I", "\x1b[O",
                                         "\x1b[<0;3;4M", "\x1b]11;rgb:1/2/3\a", "\x1bP1$r\x1b\\",
                                         "\x1b_x\x1b\\"};
  switch (kind % 9) {
    case 0:  // a printable ASCII character
      return {std::string(1, static_cast<char>(32 + value % 95)), 32 + value % 95, false};
    case 1:  // a control byte
    {
      int byte = value % 32;
      if (byte == 27) byte = 13;
      return {std::string(1, static_cast<char>(byte)), byte, false};
    }
    case 2:
      return {kSequences[value % 12], kKeyWithoutCode, false};
    case 7:
      return {kReports[value % 8], kNothing, false};
    case 8: {  // an X10 mouse report
      std::string report = "\x1b[M";
      for (int i = 0; i < 3; ++i) report += static_cast<char>(32 + (value * (i + 7)) % 224);
      return {report, kNothing, false};
    }
    case 3:  // Alt with a letter
      return {std::string("\x1b") + static_cast<char>('a' + value % 26), kKeyWithoutCode, false};
    case 4:  // a code page 437 character above 127, typed as UTF-8
    {
      int byte = 128 + value % 128;
      unsigned char utf8[3];
      int n = zymro::EncodeUtf8(zymro::kCp437[byte], utf8);
      return {std::string(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(n)), byte, false};
    }
    case 5:  // Esc alone: the terminal sends nothing after it for a while
      return {"\x1b", 27, true};
    default:  // the erase key
      return {"\x7f", 8, false};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<Press> presses;
  for (std::size_t i = 0; i + 1 < size; i += 2) presses.push_back(Make(data[i], data[i + 1]));

  zymro::KeyDecoder decoder;
  std::vector<int> got;
  std::vector<int> expected;
  for (const Press& press : presses) {
    if (press.key != kNothing) expected.push_back(press.key);
    for (unsigned char byte : press.bytes) Collect(decoder, decoder.Feed(byte), got);
    if (press.pause_after) Collect(decoder, decoder.Timeout(), got);
  }
  Collect(decoder, decoder.Timeout(), got);
  if (got != expected) std::abort();

  // Raw bytes of any kind: every result is a key, never anything else.
  zymro::KeyDecoder raw;
  std::vector<int> ignored;
  for (std::size_t i = 0; i < size; ++i) {
    Collect(raw, raw.Feed(data[i]), ignored);
    if (data[i] == 0xFF) Collect(raw, raw.Timeout(), ignored);
  }
  return 0;
}
