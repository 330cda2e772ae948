#include "shared/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zymro {
namespace {

// Feeds the bytes and returns every key, with a time-out after the last byte.
std::vector<int> Keys(const std::string& bytes) {
  KeyDecoder decoder;
  std::vector<int> keys;
  for (unsigned char byte : bytes) {
    int key = decoder.Feed(byte);
    if (key != kNoKeyYet) keys.push_back(key);
  }
  int key = decoder.Timeout();
  if (key != kNoKeyYet) keys.push_back(key);
  return keys;
}

TEST(KeyDecoder, Keys) {
  const int N = kKeyWithoutCode;
  struct Case {
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"ab\r", {'a', 'b', 13}},
      {"\x7f\x08", {8, 8}},
      {"\x13\x01\x04\x06\x1a\x1c\x03\t", {19, 1, 4, 6, 26, 28, 3, 9}},
      {"\x1b", {27}},
      {"\x1b[A", {N}},                  // arrow
      {"\x1b[1;5C", {N}},               // Ctrl-arrow
      {"\x1b[3~x", {N, 'x'}},           // Delete
      {"\x1b[15~", {N}},                // F5
      {"\x1bOP", {N}},                  // F1
      {"\x1b[[A", {N}},                 // Linux console F1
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

}  // namespace
}  // namespace zymro
