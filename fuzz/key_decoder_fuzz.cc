// Builds a stream of key presses from the fuzzer's bytes, encodes each the
// way a UTF-8 terminal sends it (or a person types it, with pauses), and
// checks that the decoder gives back exactly the keys: no sequence is half
// read as Esc plus letters, and no Esc typed before letters is lost.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "terminal/key_decoder.h"

namespace {

using zymro::kKeyWithoutCode;
using zymro::kNoKeyYet;

struct Press {
  std::string bytes;
  std::vector<int> keys;  // empty for a report, which gives nothing
  bool pause_after = false;  // the terminal sends nothing for a while afterwards
  bool spread = false;       // a pause before every byte after the first
};

void Collect(zymro::KeyDecoder& decoder, int key, std::vector<int>& got) {
  for (; key != kNoKeyYet; key = decoder.Queued()) {
    if (key < kKeyWithoutCode || key > 255) std::abort();
    got.push_back(key);
  }
}

Press Make(std::uint8_t kind, std::uint8_t value) {
  static const char* const kSequences[] = {"\x1b[A", "\x1b[B", "\x1b[1;5D", "\x1b[3~", "\x1b[15~",
                                           "\x1bOP",  "\x1bOH", "\x1b[[C",   "\x1bO1;5P", "\x1b[H",
                                           "\x1b\x1b[A", "\x1b\x1bOP", "\x1b[Z", "\x1bOA",
                                           "\x1b[1;2S",  "\x1b[[E"};
  constexpr int kSequenceCount = sizeof kSequences / sizeof kSequences[0];
  static const char* const kReports[] = {"\x1b[200~", "\x1b[201~", "\x1b[I", "\x1b[O",
                                         "\x1b[<0;3;4M", "\x1b]11;rgb:1/2/3\a", "\x1bP1$r\x1b\\",
                                         "\x1b_x\x1b\\"};
  switch (kind % 12) {
    case 0:  // a printable ASCII character
      return {std::string(1, static_cast<char>(32 + value % 95)), {32 + value % 95}};
    case 1:  // a control byte
    {
      int byte = value % 32;
      if (byte == 27) byte = 13;
      return {std::string(1, static_cast<char>(byte)), {byte}};
    }
    case 2:
      return {kSequences[value % kSequenceCount], {kKeyWithoutCode}};
    case 7:
      return {kReports[value % 8], {}};
    case 8: {  // an X10 mouse report
      std::string report = "\x1b[M";
      for (int i = 0; i < 3; ++i) report += static_cast<char>(32 + (value * (i + 7)) % 224);
      return {report, {}};
    }
    case 3:  // Alt with a letter
      return {std::string("\x1b") + static_cast<char>('a' + value % 26), {kKeyWithoutCode}};
    case 4:  // a code page 437 character above 127, typed as UTF-8
    {
      int byte = 128 + value % 128;
      unsigned char utf8[3];
      int n = zymro::EncodeUtf8(zymro::kCp437[byte], utf8);
      return {std::string(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(n)), {byte}};
    }
    case 5:  // Esc alone: the terminal sends nothing after it for a while
      return {"\x1b", {27}, true};
    case 9:  // a key's sequence spread out by a slow link
      return {kSequences[value % kSequenceCount], {kKeyWithoutCode}, false, true};
    case 10: {  // Esc, a pause, and a printable character
      int c = 32 + value % 95;
      if (c == '[' || c == 'O') c = 'x';
      return {"\x1b" + std::string(1, static_cast<char>(c)), {27, c}, false, true};
    }
    case 11: {  // Esc, a pause, and keys that begin a sequence but are none,
                // or are one that no key sends
      static const char* const kTyped[] = {"O'", "[1\r", "[[\t", "O1\x08", "Ok",
                                           "[Pe", "[25x", "O5x", "[[a"};
      std::string typed = kTyped[value % (sizeof kTyped / sizeof kTyped[0])];
      Press press = {"\x1b" + typed, {27}, false, true};
      for (unsigned char c : typed) press.keys.push_back(c);
      return press;
    }
    default:  // the erase key
      return {"\x7f", {8}};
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
    expected.insert(expected.end(), press.keys.begin(), press.keys.end());
    for (std::size_t j = 0; j < press.bytes.size(); ++j) {
      if (press.spread && j > 0) decoder.Paused();
      Collect(decoder, decoder.Feed(static_cast<unsigned char>(press.bytes[j])), got);
    }
    if (press.pause_after) Collect(decoder, decoder.Timeout(), got);
  }
  Collect(decoder, decoder.Timeout(), got);
  if (got != expected) std::abort();

  // Raw bytes of any kind, with pauses and time-outs anywhere: every result
  // is a key, never anything else.
  zymro::KeyDecoder raw;
  std::vector<int> ignored;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFE) raw.Paused();
    Collect(raw, raw.Feed(data[i]), ignored);
    if (data[i] == 0xFF) Collect(raw, raw.Timeout(), ignored);
  }
  return 0;
}
