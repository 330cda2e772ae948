#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/charset.h"
#include "base/cp437.h"

namespace zymro {
namespace {

constexpr int N = kKeyWithoutCode;

void Collect(KeyDecoder& decoder, int key, std::vector<int>& keys) {
  for (; key != kNoKeyYet; key = decoder.Queued()) keys.push_back(key);
}

// Feeds the bytes and returns every key, with a time-out after the last byte.
std::vector<int> Keys(const std::string& bytes, unsigned char erase = 0,
                      const Charset* charset = nullptr) {
  KeyDecoder decoder(charset);
  decoder.SetEraseByte(erase);
  std::vector<int> keys;
  for (unsigned char byte : bytes) Collect(decoder, decoder.Feed(byte), keys);
  Collect(decoder, decoder.Timeout(), keys);
  return keys;
}

std::vector<int> KeysOf(const std::string& text) { return {text.begin(), text.end()}; }

TEST(KeyDecoder, Keys) {
  struct Case {
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"ab\r", {'a', 'b', 13}},
      {"\x7f\x08", {8, 8}},
      {"\x13\x01\x04\x06\x1a\x1c\x03\t", {19, 1, 4, 6, 26, 28, 3, 9}},
      {"\x1b", {27}},
      {"\x1b\x1b", {27, 27}},           // two lone Esc
      {"\x1b\x1b\x1b", {27, 27, 27}},
      {"\x1b\x1b" "a", {27, N}},        // Esc, then Alt-a
      {"\x1b[A", {N}},                  // arrow
      {"\x1b[1;5C", {N}},               // Ctrl-arrow
      {"\x1b[3~x", {N, 'x'}},           // Delete
      {"\x1b[15~", {N}},                // F5
      {"\x1bOP", {N}},                  // F1
      {"\x1bO5P", {N}},                 // shifted F1, SS3 with a parameter
      {"\x1bO1;5Px", {N, 'x'}},
      {"\x1bO'B", {'\'', 'B'}},       // SS3 takes digits and semicolons only
      {"\x1b\x1b[A", {N}},              // Alt-Up with a Meta prefix
      {"\x1b\x1bOP", {N}},              // Alt-F1
      {"\x1b[[A", {N}},                 // Linux console F1
      {"\x1b[M !!x", {'x'}},            // X10 mouse report
      {"\x1b[M\xff\xc3\xa9x", {'x'}},   // ... with coordinates past 95
      {"\x1b[<0;12;5Mx\x1b[<0;12;5m", {'x'}},  // SGR mouse press and release
      {"\x1b[Ix\x1b[O", {'x'}},         // focus in and out
      {"\x1b[200~ab\rc\x1b[201~", {'a', 'b', 13, 'c'}},  // bracketed paste
      {"\x1b]11;rgb:0000/0000/0000\ax", {'x'}},          // OSC to BEL
      {"\x1b]0;title\x1b\\x", {'x'}},                    // OSC to ST
      {"\x1bP1$r0m\x1b\\x", {'x'}},                      // DCS
      {"\x1b_Gi=1;OK\x1b\\x", {'x'}},                    // APC
      {"\x1b^pm\x1b\\\x1bXsos\x1b\\x", {'x'}},           // PM, SOS
      {"\x1b\x1b]11;?\ax", {'x'}},                       // Meta prefix on a string
      {"\x1b]2;cut\x1b[Ax", {N, 'x'}},  // a string cut off by another sequence
      {"\x1b" "a", {N}},                // Alt-a
      {"\x1b[", {N}},                   // cut off
      {"\x1b[1\r", {13}},               // cut off by Enter
      {"\xc3\xa9", {130}},              // e acute is byte 130
      {"\xe2\x96\x92", {177}},          // medium shade
      {"\xe2\x82\xac", {N}},            // euro: no code page 437 byte
      {"\xe2\x98\xba", {N}},            // a glyph of a control byte
      {"\xe2\x8c\x82", {127}},          // house, byte 127
      {"\x80" "a", {N, 'a'}},           // stray continuation byte
      {"\xc3" "a", {'a'}},              // broken sequence
      {"\x1b\xc3\xa9", {N}},            // Alt with a non-ASCII character
      {"\xf0\x9f\x98\x80", {N}},        // outside the BMP
  };
  for (const Case& c : cases) EXPECT_EQ(Keys(c.bytes), c.keys) << c.bytes;
}

// A terminal of one byte a character: a byte from 128 is the character its
// set has there, typed as its code page 437 byte, or nothing.
TEST(KeyDecoder, ATerminalOfOneByteACharacterTypesItsSetsCharacters) {
  char32_t upper[128];
  for (int i = 0; i < 128; ++i) upper[i] = static_cast<char32_t>(0x80 + i);  // ISO-8859-1
  const Charset latin1 = Charset::ForBytes(upper);
  struct Case {
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"Zo\xeb", {'Z', 'o', 0x89}},
      {"M\xfcller", {'M', 0x81, 'l', 'l', 'e', 'r'}},
      {"\xe9\xb0\xbd", {130, 0xF8, 0xAB}},  // e acute, degree sign, one half
      {"\xa4", {N}},                        // the currency sign: not in code page 437
      {"\xa7", {N}},                        // the section sign, a control code's glyph there
      {"\x9b" "A", {N}},                    // CSI in its 8-bit form: Up
      {"\xc3\xab", {N, 0xAE}},              // UTF-8 read in this set: two characters
      {"\x1b\xeb", {N}},                    // Alt with a character of the set
      {"\x1b[A\xeb\x7f", {N, 0x89, 8}},
  };
  for (const Case& c : cases) EXPECT_EQ(Keys(c.bytes, 0, &latin1), c.keys) << c.bytes;
}

// The forms other terminals, and terminals left in other modes, send for
// their keys: each is one key, acting as the key it is, or none, and the
// bytes around it are typed.
TEST(KeyDecoder, TheKeyFormsOfOtherTerminals) {
  char32_t latin1_upper[128];
  char32_t cp437_upper[128];
  for (int i = 0; i < 128; ++i) {
    latin1_upper[i] = static_cast<char32_t>(0x80 + i);
    cp437_upper[i] = kCp437[128 + i];
  }
  const Charset latin1 = Charset::ForBytes(latin1_upper);
  const Charset cp437 = Charset::ForBytes(cp437_upper);
  const Charset koi8r = Charset::ForCodeset("KOI8-R");
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<int> keys;
    const Charset* charset = nullptr;
  } cases[] = {
      {"rxvt Shift-Delete", "Ma\x1b[3$1rsh", {'M', 'a', N, '1', 'r', 's', 'h'}},
      {"rxvt Shift-End, Shift-F12", "a\x1b[8$b\x1b[24$c", {'a', N, 'b', N, 'c'}},
      {"rxvt Ctrl and Ctrl-Shift", "\x1b[3^a\x1b[3@b", {N, 'a', N, 'b'}},
      {"a '$' after other parameters stays an intermediate", "\x1b[?1;2$yx", {N, 'x'}},
      {"8-bit CSI in Latin-1", "\x9b" "A" "x\x9b" "1;5Cy", {N, 'x', N, 'y'}, &latin1},
      {"8-bit SS3 in Latin-1", "\x8fPx", {N, 'x'}, &latin1},
      {"8-bit CSI in UTF-8", "\xc2\x9b" "Ax", {N, 'x'}},
      {"8-bit SS3 in UTF-8", "\xc2\x8fPx", {N, 'x'}},
      // Alone, a byte from 128 to 159 is no UTF-8: dropped, and what follows typed.
      {"raw 0x9B and 0x8F in UTF-8", "Jo\x9bhn\x8fQy", {'J', 'o', N, 'h', 'n', N, 'Q', 'y'}},
      {"8-bit OSC in UTF-8, to ST", "Jo\xc2\x9d" "0;t\xc2\x9c" "hn", KeysOf("John")},
      {"8-bit DCS in UTF-8, ended by CR", "Jo\xc2\x90" "abc\r", {'J', 'o', 13}},
      {"8-bit PM, APC, SOS in UTF-8", "\xc2\x9ex\xc2\x9c" "a\xc2\x9fy\a" "b\xc2\x98z\x1b\\c",
       KeysOf("abc")},
      {"8-bit ST ends a 7-bit string", "\x1b]0;t\xc2\x9cx", {'x'}},
      {"8-bit OSC in Latin-1, ended by CR", "Jo\x9d" "0;title\r", {'J', 'o', 13}, &latin1},
      {"8-bit DCS, APC, PM, SOS in Latin-1, to ST", "\x90x\x9c" "a\x9fy\x9c" "b\x9ez\x9c" "c\x98w\x9c" "d",
       KeysOf("abcd"), &latin1},
      {"0x9B is a character in code page 437", "\x9b" "A", {0x9B, 'A'}, &cp437},
      {"0x9B and 0x8F are characters in KOI8-R", "\x9b" "A\x8fP", {0xF5, 'A', 0xDE, 'P'}, &koi8r},
      {"keypad digits", "\x1bOs\x1bOp\x1bOy", KeysOf("309")},
      {"keypad operators", "\x1bOn\x1bOk\x1bOm\x1bOj\x1bOo\x1bOl\x1bOX", KeysOf(".+-*/,=")},
      {"keypad Enter", "\x1bOM", {13}},
      {"keypad with a modifier", "\x1bO5px", {N, 'x'}},
      {"kitty Enter, Esc, erase, Tab", "\x1b[13u\x1b[27u\x1b[127u\x1b[9u", {13, 27, 8, 9}},
      {"kitty Ctrl-a, Ctrl-z", "\x1b[97;5u\x1b[122;5u", {1, 26}},
      {"kitty, the modifier given as none", "\x1b[13;1u", {13}},
      {"kitty's other keys", "\x1b[97u\x1b[9;2u\x1b[13;3u\x1b[57399ux", {N, N, N, N, 'x'}},
      {"kitty Ctrl-c is the break key's 3", "\x1b[99;5u", {3}},
      {"kitty Ctrl-c with Caps Lock, Num Lock", "\x1b[99;69u\x1b[99;133u\x1b[102;197u", {3, 3, 6}},
      {"kitty Ctrl-c pressed, repeated, released", "\x1b[99;5:1u\x1b[99;5:2u\x1b[99;5:3ux", {3, 3, N, 'x'}},
      {"kitty Ctrl-c with its shifted key and text", "\x1b[99:67;5u\x1b[99;5;99u", {3, 3}},
      {"kitty Shift-Enter, Shift-Esc, Shift-erase", "\x1b[13;2u\x1b[27;2u\x1b[127;66u", {13, 27, 8}},
      {"modifyOtherKeys Ctrl-c, with Caps Lock", "\x1b[27;5;99~\x1b[27;69;67~", {3, 3}},
      {"modifyOtherKeys Ctrl-a", "\x1b[27;5;97~", {1}},
      {"modifyOtherKeys Enter, Shift-Enter", "\x1b[27;1;13~\x1b[27;2;13~", {13, 13}},
      {"SCO F1 (X10 mouse's prefix), then Enter", "\x1b[Mhn\r", {13}},
      {"... then Enter at once, or Backspace", "a\x1b[M\rb\x1b[M!\x08", {'a', 13, 'b', 8}},
      {"a whole X10 report", "\x1b[M !!x", {'x'}},
      {"a string that never ends gives way to CR", "\x1b]0;title\rMarsh\r", {13, 'M', 'a', 'r', 's', 'h', 13}},
      {"... and to LF", "\x1bP1$r\nx", {10, 'x'}},
      {"... after an ESC inside it", "\x1b]0;t\x1b\rx", {13, 'x'}},
  };
  for (const Case& c : cases) {
    if (c.charset == &koi8r && !koi8r.EightBit()) continue;  // iconv without KOI8-R
    EXPECT_EQ(Keys(c.bytes, 0, c.charset), c.keys) << c.what;
  }
}

// Text (batch answer lines) is no terminal's keys: 0x9B and 0x8F there are
// control characters, giving no key, and the bytes after them are typed.
TEST(KeyDecoder, TextTakesNoEightBitControls) {
  char32_t latin1_upper[128];
  for (int i = 0; i < 128; ++i) latin1_upper[i] = static_cast<char32_t>(0x80 + i);
  const Charset latin1 = Charset::ForBytes(latin1_upper);
  const Charset utf8 = Charset::ForUtf8();
  for (const Charset* charset : {&latin1, &utf8}) {
    KeyDecoder decoder(charset, true);
    std::vector<int> keys;
    for (unsigned char byte : std::string("a\x9b" "A\x8f" "P\xc2\x9b" "B"))
      Collect(decoder, decoder.Feed(byte), keys);
    Collect(decoder, decoder.Timeout(), keys);
    const std::vector<int> expected =
        charset == &latin1 ? std::vector<int>{'a', N, 'A', N, 'P', N, N, 'B'}  // C2 is not in 437
                           : std::vector<int>{'a', N, 'A', N, 'P', N, 'B'};
    EXPECT_EQ(keys, expected) << (charset == &latin1 ? "Latin-1" : "UTF-8");
  }
}

// Feeds the chunks with a pause before each but the first, as a person types
// them, and returns every key, with a time-out after the last byte.
std::vector<int> Typed(const std::vector<std::string>& chunks) {
  KeyDecoder decoder;
  std::vector<int> keys;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    if (i > 0) decoder.Paused();
    for (unsigned char byte : chunks[i]) Collect(decoder, decoder.Feed(byte), keys);
  }
  Collect(decoder, decoder.Timeout(), keys);
  return keys;
}

// What follows a pause after an ESC decides: a person's Esc and then keys,
// or a sequence a slow link spread out.
TEST(KeyDecoder, APauseAfterEscDecidesByWhatFollows) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<int> keys;
  } cases[] = {
      {{"Xx\x1b", "J", "o"}, {'X', 'x', 27, 'J', 'o'}},
      {{"\x1b", "Jo"}, {27, 'J', 'o'}},  // the key right after the pause
      {{"\x1b", "O", "'", "B", "rien"}, {27, 'O', '\'', 'B', 'r', 'i', 'e', 'n'}},
      {{"\x1b", "O'Brien"}, {27, 'O', '\'', 'B', 'r', 'i', 'e', 'n'}},
      {{"\x1b", "[1\r"}, {27, '[', '1', 13}},     // cut off by Enter
      {{"\x1b", "[1", "\x7f"}, {27, '[', '1', 8}},  // ... by the erase key
      {{"\x1b", "[1"}, {27, '[', '1'}},           // ... by the time-out
      {{"\x1b", "O"}, {27, 'O'}},
      {{"\x1b", "[["}, {27, '[', '['}},
      {{"\x1b", "[[\t"}, {27, '[', '[', 9}},
      // Well formed, but no key sends it: typed.
      {{"\x1b", "O", "k", "sana"}, {27, 'O', 'k', 's', 'a', 'n', 'a'}},
      {{"\x1b", "O", "lga"}, {27, 'O', 'l', 'g', 'a'}},
      {{"\x1b", "O", "5", "x"}, {27, 'O', '5', 'x'}},
      {{"\x1b", "[", "P", "ete]"}, {27, '[', 'P', 'e', 't', 'e', ']'}},  // P-S need a parameter
      {{"\x1b", "[", "2", "5", "x"}, {27, '[', '2', '5', 'x'}},
      {{"\x1b", "[a"}, {27, '[', 'a'}},
      {{"\x1b", "[2?~"}, {27, '[', '2', '?', '~'}},
      {{"\x1b", "[~"}, {27, '[', '~'}},
      {{"\x1b", "[[a"}, {27, '[', '[', 'a'}},
      {{"\x1b", "\x1b"}, {27, 27}},
      {{"\x1b", "\x1b", "a"}, {27, 27, 'a'}},
      {{"\x1b", "\x1b" "a"}, {27, N}},          // Esc, then Alt-a in one piece
      {{"\x1b\x1b", "a"}, {27, 27, 'a'}},
      {{"\x1b", "\x1b", "\x1b", "a"}, {27, 27, 27, 'a'}},
      {{"\x1b", "\xc3\xa9"}, {27, 130}},          // Esc, then e acute
      {{"\x1b", "]0;x\a"}, KeysOf("\x1b]0;x\a")},  // not a string: typed
      {{"\x1b", "P"}, {27, 'P'}},
      // Sequences a slow link spread out stay one key.
      {{"\x1b", "[", "1", ";", "5", "C", "x"}, {N, 'x'}},
      {{"\x1b", "[A"}, {N}},
      {{"\x1b", "O", "P"}, {N}},
      {{"\x1b", "O1;5P", "x"}, {N, 'x'}},
      {{"\x1b", "\x1b", "[", "A"}, {N}},         // Alt-Up with a Meta prefix
      {{"\x1b\x1b", "[A"}, {N}},
      {{"\x1b", "[", "[", "A"}, {N}},
      {{"\x1b", "[200~ab\x1b[201~"}, {'a', 'b'}},
      {{"\x1b", "[<0;3;4M"}, {}},
      {{"\x1b", "[I"}, {}},
      {{"\x1b", "[M !!x"}, {'x'}},
      {{"\x1b", "[Z"}, {N}},
      {{"\x1b", "[1;2P"}, {N}},
      {{"\x1b", "[1;5H"}, {N}},
      {{"\x1b", "[15;2~"}, {N}},
      {{"\x1b", "OA"}, {N}},
      {{"\x1b", "OS"}, {N}},
      // ... and a keypad key whose "O" and final came together.
      {{"\x1b", "Oqhn\r"}, {'1', 'h', 'n', 13}},
      {{"\x1b", "OM"}, {13}},
      {{"\x1b", "Ol", "x"}, {',', 'x'}},
      {{"\x1b", "Oj\x1bOX"}, {'*', '='}},
      {{"\x1b", "[[E"}, {N}},
      // Without a pause any well-formed sequence is one key.
      {{"\x1bOZ"}, {N}},
      {{"\x1b[25x"}, {N}},
      // A pause inside a sequence begun in one piece changes nothing where
      // the byte after it can go on a key ...
      {{"\x1b[", "A"}, {N}},
      {{"\x1b[1;", "5C", "x"}, {N, 'x'}},
      {{"\x1bO", "q"}, {'1'}},
      {{"\x1bO", "'B"}, {'\'', 'B'}},
      // ... and where it cannot, the sequence so far was an Alt key, and the
      // byte is typed.
      {{"\x1b[", "hn"}, {'h', 'n'}},
      {{"\x1bO", "h"}, {'h'}},
      {{"\x1b[2", "h"}, {'h'}},
      // A string's opener alone is Alt with its character: ignored, and the
      // keys after it typed.
      {{"Jo\x1bP", "h", "n", "\r"}, {'J', 'o', 'h', 'n', 13}},
      {{"\x1bX", "a"}, {'a'}}, {{"\x1b]", "a"}, {'a'}}, {{"\x1b_", "a"}, {'a'}},
      {{"\x1b^", "a"}, {'a'}},
      // A string under way keeps going after a pause.
      {{"\x1b]0;ti", "tle\a", "x"}, {'x'}},
      {{"a", "b"}, {'a', 'b'}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Typed(c.chunks), c.keys) << ::testing::PrintToString(c.chunks);
}

// A sequence begun after a pause that runs longer than any key is given
// back whole, and what follows is read afresh.
TEST(KeyDecoder, ALongSequenceAfterAPauseIsGivenBackWhole) {
  const std::string digits(40, '1');
  std::vector<int> expected = {27, '['};
  for (char c : digits) expected.push_back(c);
  expected.push_back(13);
  EXPECT_EQ(Typed({"\x1b", "[" + digits + "\r"}), expected);
  expected.back() = N;
  EXPECT_EQ(Typed({"\x1b", "[" + digits + "\x1b[A"}), expected);
}

TEST(KeyDecoder, TheTerminalsEraseCharacterIsBackspace) {
  EXPECT_EQ(Keys("a\x15", 0x15), (std::vector<int>{'a', 8}));
  EXPECT_EQ(Keys("\x7f\x08\x17", 0x17), (std::vector<int>{8, 8, 8}));
  EXPECT_EQ(Keys("\x15", 0), (std::vector<int>{0x15}));
  // An erase character of ESC or CR could not be told from those keys.
  EXPECT_EQ(Keys("\x1b", 27), (std::vector<int>{27}));
  EXPECT_EQ(Keys("\r", 13), (std::vector<int>{13}));
}

TEST(KeyDecoder, PendingOnlyWhileASequenceIsOpen) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(decoder.Feed(27), kNoKeyYet);
  EXPECT_TRUE(decoder.Pending());
  EXPECT_EQ(decoder.Feed('['), kNoKeyYet);
  EXPECT_EQ(decoder.Feed('B'), kKeyWithoutCode);
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(decoder.Timeout(), kNoKeyYet);
}

// What terminals send: every kind of sequence, each followed by a printable
// character. Exactly the keys of the presses come out, and the character
// after a sequence is never eaten or joined by leftovers of it.
TEST(KeyDecoder, EverySequenceThenACharacterGivesThatCharacter) {
  std::mt19937 random(20261222);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto number = [&]() { return std::to_string(pick(300)); };
  struct Press {
    std::string bytes;
    std::vector<int> keys;
    bool keys_when_spread = true;  // a slow link spreading it out changes nothing
  };
  auto sequence = [&]() -> Press {
    const std::string finals_csi = "ABCDHFPQRSZ";
    const std::string finals_ss3 = "ABCDHFPQRSjklmnopqrstuvwxyz";
    // Spread out, F1 to F4 need a parameter in CSI form, and the keypad in
    // application mode (j to y), which this program never sets, is typed.
    // Sent at once, the keypad types its characters.
    const std::string keypad = "*+,-./0123456789";
    switch (pick(13)) {
      case 0: {
        const int final_at = pick(11);
        return {"\x1b[" + std::string(1, finals_csi[final_at]), {N}, final_at < 6 || final_at == 10};
      }
      case 1:
        return {"\x1b[" + number() + ";" + number() + finals_csi[pick(11)], {N}};
      case 2:
        return {"\x1b[" + std::to_string(pick(100)) + "~", {N}};  // not a paste marker
      case 3: {
        const int final_at = pick(27);
        const int key = final_at < 10 || final_at == 26 ? N : keypad[final_at - 10];
        return {"\x1bO" + std::string(1, finals_ss3[final_at]), {key}, final_at < 10};
      }
      case 4: {
        const int final_at = pick(27);
        return {"\x1bO" + number() + ";" + number() + finals_ss3[final_at], {N}, final_at < 10};
      }
      case 5: {  // X10 mouse: three bytes of any value from 32 up
        std::string report = "\x1b[M";
        for (int i = 0; i < 3; ++i) report += static_cast<char>(32 + pick(224));
        return {report, {}};
      }
      case 6:
        return {"\x1b[<" + number() + ";" + number() + ";" + number() + (pick(2) ? "M" : "m"), {}};
      case 7:
        return {pick(2) ? "\x1b[I" : "\x1b[O", {}};
      case 8: {  // a string sequence with printable and UTF-8 text
        const char* intro[] = {"\x1bP", "\x1b]", "\x1b_", "\x1b^", "\x1bX"};
        std::string text = intro[pick(5)];
        for (int i = pick(40); i > 0; --i) text += pick(8) == 0 ? "\xc3\xa9" : std::string(1, static_cast<char>(32 + pick(95)));
        text += pick(2) ? "\a" : "\x1b\\";
        return {text, {}, false};
      }
      case 9:
        return {"\x1b[[" + std::string(1, static_cast<char>('A' + pick(5))), {N}};
      case 10: {  // a pasted word: typed, the markers not
        std::string word;
        std::vector<int> keys;
        for (int i = pick(6); i > 0; --i) {
          char c = static_cast<char>('a' + pick(26));
          word += c;
          keys.push_back(c);
        }
        return {"\x1b[200~" + word + "\x1b[201~", keys};
      }
      case 11:
        return {"\x1b" + std::string(1, static_cast<char>('a' + pick(26))), {N}, false};  // Alt-letter
      default: {
        Press inner = {"\x1b[A", {N}};
        return {"\x1b" + inner.bytes, inner.keys};  // with a Meta prefix
      }
    }
  };
  for (int round = 0; round < 2000; ++round) {
    KeyDecoder decoder;
    std::vector<int> got, expected;
    std::string sent;
    for (int i = pick(8) + 1; i > 0; --i) {
      Press press;
      bool spread = false;  // a pause before every byte after the first
      const int kind = pick(6);
      if (kind == 0) {
        press = {"\x1b", {27}};  // Esc alone, then a pause
      } else if (kind == 1) {  // Esc, a pause, and a character
        char c = static_cast<char>(33 + pick(94));
        if (c == '[' || c == 'O') c = '!';
        press = {"\x1b" + std::string(1, c), {27, c}};
        spread = true;
      } else {
        press = sequence();
        spread = press.keys_when_spread && pick(3) == 0;
      }
      char after = static_cast<char>(33 + pick(94));
      bool pause = press.bytes == "\x1b";
      if (!pause) {
        press.bytes += after;
        press.keys.push_back(after);
      }
      expected.insert(expected.end(), press.keys.begin(), press.keys.end());
      sent += press.bytes;
      for (std::size_t j = 0; j < press.bytes.size(); ++j) {
        if (spread && j > 0) decoder.Paused();
        Collect(decoder, decoder.Feed(static_cast<unsigned char>(press.bytes[j])), got);
      }
      if (pause) Collect(decoder, decoder.Timeout(), got);
    }
    Collect(decoder, decoder.Timeout(), got);
    ASSERT_EQ(got, expected) << "round " << round << ": " << ::testing::PrintToString(sent);
  }
}

}  // namespace
}  // namespace zymro
