// Builds a stream of key presses from the fuzzer's bytes, encodes each the
// way a UTF-8 or Latin-1 terminal sends it (or a person types it, with
// pauses), and checks that the decoder gives back exactly the keys: no
// sequence is half read as Esc plus letters, and no Esc typed before letters
// is lost. The key each of the other terminals' forms gives (rxvt, 8-bit
// controls, the keypad in application mode, kitty and modifyOtherKeys, a
// string cut by a line end) comes from a plain model of the rule below.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/charset.h"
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
  int pause_at = 0;          // a pause before this byte only (0: none)
};

// The model: what the extended forms (kitty's CSI code;mods u, xterm's
// CSI 27;mods;code ~) give. mods 0 is none given. Caps Lock (64) and Num
// Lock (128) are taken off the modifiers first; Ctrl-C gives 3.
int ModelExtendedKey(int code, int mods) {
  int bits = mods > 1 ? mods - 1 : 0;
  if (bits >= 128) bits -= 128;
  if (bits >= 64) bits -= 64;
  const bool plain = bits == 0;
  const bool shift = bits == 1;
  if ((plain || shift) && code == 13) return 13;  // Enter
  if ((plain || shift) && code == 27) return 27;  // Esc
  if (plain && code == 9) return 9;               // Tab (Shift-Tab is Back-Tab)
  if ((plain || shift) && code == 127) return 8;  // the erase key: Backspace
  if (bits == 4 && code >= 'a' && code <= 'z') return code - 96;  // Ctrl-letter
  if (bits == 4 && code >= 'A' && code <= 'Z') return code - 64;
  return kKeyWithoutCode;
}

// The model: the keypad's keys in application mode, ESC O and a final.
int ModelKeypadKey(char final_byte) {
  static const char kFinals[] = "pqrstuvwxynkmjolXM";
  static const char kKeys[] = "0123456789.+-*/,=\r";
  for (int i = 0; kFinals[i] != 0; ++i)
    if (kFinals[i] == final_byte) return static_cast<unsigned char>(kKeys[i]);
  return kKeyWithoutCode;
}

void Collect(zymro::KeyDecoder& decoder, int key, std::vector<int>& got) {
  for (; key != kNoKeyYet; key = decoder.Queued()) {
    if (key < kKeyWithoutCode || key > 255) std::abort();
    got.push_back(key);
  }
}

Press Make(std::uint8_t kind, std::uint8_t value, bool latin1) {
  static const char* const kSequences[] = {"\x1b[A", "\x1b[B", "\x1b[1;5D", "\x1b[3~", "\x1b[15~",
                                           "\x1bOP",  "\x1bOH", "\x1b[[C",   "\x1bO1;5P", "\x1b[H",
                                           "\x1b\x1b[A", "\x1b\x1bOP", "\x1b[Z", "\x1bOA",
                                           "\x1b[1;2S",  "\x1b[[E",  "\x1b[3$",  "\x1b[24$",
                                           "\x1b[2^",    "\x1b[8@"};
  constexpr int kSequenceCount = sizeof kSequences / sizeof kSequences[0];
  static const char* const kReports[] = {"\x1b[200~", "\x1b[201~", "\x1b[I", "\x1b[O",
                                         "\x1b[<0;3;4M", "\x1b]11;rgb:1/2/3\a", "\x1bP1$r\x1b\\",
                                         "\x1b_x\x1b\\"};
  switch (kind % 18) {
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
      if (value >= 200) {
        // Cut short by a control code, as SCO's F1 (ESC [ M) and then Enter
        // are: that code is the key it is.
        static const char kEnds[] = {13, 10, 8, 9, 1};
        for (int i = 0; i < value % 3; ++i) report += static_cast<char>(32 + value % 90 + i);
        const char end = kEnds[value % 5];
        return {report + end, {end == 8 ? 8 : end}};
      }
      for (int i = 0; i < 3; ++i) report += static_cast<char>(32 + (value * (i + 7)) % 224);
      return {report, {}};
    }
    case 3:  // Alt with a letter
      return {std::string("\x1b") + static_cast<char>('a' + value % 26), {kKeyWithoutCode}};
    case 4:  // a code page 437 character above 127, typed as UTF-8 or Latin-1
    {
      int byte = 128 + value % 128;
      if (latin1) {
        // Those Latin-1 has, at the byte of their own code.
        const char32_t code = zymro::kCp437[byte];
        if (code < 0xA0 || code > 0xFF) return {"x", {'x'}};
        return {std::string(1, static_cast<char>(code)), {byte}};
      }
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
    case 12: {  // rxvt's modified keys: ESC [ digits and ~ ^ @ $
      static const char kEnds[] = "~^@$";
      return {"\x1b[" + std::to_string(2 + value % 33) + kEnds[value / 64], {kKeyWithoutCode}};
    }
    case 13: {  // CSI and SS3 in their 8-bit forms (U+009B in UTF-8, where a
                // raw 0x9B is no character: dropped, and the rest typed)
      static const char* const kRests[] = {"A", "1;5C", "15~", "Z", "3$", "200~x\x1b[201~"};
      const bool ss3 = value % 4 == 0;
      std::string intro = ss3 ? "\x8f" : "\x9b";
      if (!latin1 && value % 2 == 1) intro = ss3 ? "\xc2\x8f" : "\xc2\x9b";
      if (!latin1 && value % 2 == 0) {
        const std::string rest =
            ss3 ? std::string(1, static_cast<char>('P' + value / 64)) : kRests[value / 8 % 5];
        Press press = {intro + rest, {kKeyWithoutCode}};
        for (unsigned char c : rest) press.keys.push_back(c);
        return press;
      }
      if (ss3) return {intro + static_cast<char>('P' + value / 64), {kKeyWithoutCode}};
      const int rest = value / 8 % 6;
      if (rest == 5) return {intro + kRests[rest], {'x'}};  // a paste of "x"
      return {intro + kRests[rest], {kKeyWithoutCode}};
    }
    case 14: {  // the keypad in application mode, sometimes with modifiers
      static const char kFinals[] = "pqrstuvwxynkmjolXMz";
      const char final_byte = kFinals[value % 19];
      if (value >= 128) return {std::string("\x1bO5") + final_byte, {kKeyWithoutCode}};
      Press press = {std::string("\x1bO") + final_byte, {ModelKeypadKey(final_byte)}};
      // Now and then its ESC held back by a slow link: the rest, which
      // comes in one piece, is still the key.
      if (value % 3 == 0 && final_byte != 'z') press.pause_at = 1;
      return press;
    }
    case 15: {  // kitty's form, with or without modifiers
      static const int kCodes[] = {13, 27, 9, 127, 97, 122, 65, 57399, 8, 0};
      static const int kMods[] = {-1, 1, 2, 5, 3, 6, 9, 0};
      const int code = value % 4 == 0 ? 'a' + value / 4 % 26 : kCodes[value % 10];
      int mods = kMods[value / 32];
      // Now and then a lock key on, or kitty's event type after the
      // modifiers: a repeat is the key again, a release none.
      const int extra = value * 7 % 6;
      if (mods >= 1 && extra == 1) mods += 64;   // Caps Lock
      if (mods >= 1 && extra == 2) mods += 128;  // Num Lock
      std::string bytes = "\x1b[" + std::to_string(code);
      if (mods >= 0) bytes += ";" + std::to_string(mods);
      if (mods >= 1 && extra >= 3) bytes += ":" + std::to_string(extra - 2);
      const int key = ModelExtendedKey(code, mods < 0 ? 0 : mods);
      return {bytes + "u", {mods >= 1 && extra == 5 ? kKeyWithoutCode : key}};
    }
    case 16: {  // xterm's modifyOtherKeys form
      static const int kCodes[] = {13, 27, 9, 127, 97, 122, 65, 49};
      static const int kMods[] = {1, 2, 5, 3, 6, 5, 5, 1};
      const int code = value % 3 == 0 ? 'a' + value / 3 % 26 : kCodes[value % 8];
      int mods = kMods[value / 32];
      if (value * 7 % 3 == 1) mods += 64;  // Caps Lock
      return {"\x1b[27;" + std::to_string(mods) + ";" + std::to_string(code) + "~",
              {ModelExtendedKey(code, mods)}};
    }
    case 17: {  // a string that never ends, then a line end: that key
      static const char* const kIntros[] = {"\x1b]0;", "\x1bP1$r", "\x1b_G", "\x1b^", "\x1bX"};
      if (value & 0x40) {
        // A string's opener, or "ESC [", alone and then a pause: Alt with
        // that character, ignored, and a letter no key sends there, typed.
        static const char* const kOpeners[] = {"\x1b]", "\x1bP", "\x1b_", "\x1b^", "\x1bX", "\x1b["};
        const int letter = 'a' + value % 26;
        Press press = {std::string(kOpeners[value % 6]) + static_cast<char>(letter), {letter}};
        press.pause_at = 2;
        return press;
      }
      std::string text = kIntros[value % 5];
      if (value & 0x20) {
        // The 8-bit openers (DCS, SOS, OSC, PM, APC), to an 8-bit ST or a line end.
        static const unsigned char kOpeners[] = {0x90, 0x98, 0x9D, 0x9E, 0x9F};
        const unsigned char opener = kOpeners[value % 5];
        const std::string st = latin1 ? "\x9c" : "\xc2\x9c";
        text = latin1 ? std::string(1, static_cast<char>(opener))
                      : std::string("\xc2") + static_cast<char>(opener);
        for (int i = 0; i < value % 7; ++i) text += static_cast<char>('a' + (value + i) % 26);
        if (value & 0x10) return {text + st, {}};
        const char end = value & 0x80 ? '\n' : '\r';
        return {text + end, {end}};
      }
      for (int i = 0; i < value % 7; ++i) text += static_cast<char>('a' + (value + i) % 26);
      const char end = value & 0x80 ? '\n' : '\r';
      return {text + end, {end}};
    }
    default:  // the erase key
      return {"\x7f", {8}};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the terminal's set: UTF-8 or Latin-1.
  char32_t latin1_upper[128];
  for (int i = 0; i < 128; ++i) latin1_upper[i] = static_cast<char32_t>(0x80 + i);
  static const zymro::Charset kLatin1 = zymro::Charset::ForBytes(latin1_upper);
  static const zymro::Charset kUtf8 = zymro::Charset::ForUtf8();
  const bool latin1 = size > 0 && (data[0] & 1) != 0;
  std::vector<Press> presses;
  for (std::size_t i = 1; i + 1 < size; i += 2)
    presses.push_back(Make(data[i], data[i + 1], latin1));

  zymro::KeyDecoder decoder(latin1 ? &kLatin1 : &kUtf8);
  std::vector<int> got;
  std::vector<int> expected;
  for (const Press& press : presses) {
    expected.insert(expected.end(), press.keys.begin(), press.keys.end());
    for (std::size_t j = 0; j < press.bytes.size(); ++j) {
      if ((press.spread && j > 0) || (press.pause_at > 0 && j == static_cast<std::size_t>(press.pause_at)))
        decoder.Paused();
      Collect(decoder, decoder.Feed(static_cast<unsigned char>(press.bytes[j])), got);
    }
    if (press.pause_after) Collect(decoder, decoder.Timeout(), got);
  }
  Collect(decoder, decoder.Timeout(), got);
  if (got != expected) std::abort();

  // Raw bytes of any kind, with pauses and time-outs anywhere: every result
  // is a key, never anything else.
  zymro::KeyDecoder raw(latin1 ? &kLatin1 : &kUtf8);
  std::vector<int> ignored;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFE) raw.Paused();
    Collect(raw, raw.Feed(data[i]), ignored);
    if (data[i] == 0xFF) Collect(raw, raw.Timeout(), ignored);
  }
  return 0;
}
