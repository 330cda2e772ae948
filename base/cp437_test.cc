/*
 * Checks the code page 437 table against its reverse lookup, and the UTF-8 encoder. One walk over
 * the table shows that no two bytes share a character and that each byte from 1 on maps back to
 * itself. The encoder is tried at one, two and three bytes.
 */
#include "base/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace zymro {
namespace {

TEST(Cp437, EveryByteHasItsOwnCharacterAndMapsBack) {
  std::set<char32_t> seen;
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_TRUE(seen.insert(kCp437[byte]).second) << byte;
    if (byte > 0) {
      EXPECT_EQ(Cp437FromUnicode(kCp437[byte]), byte) << byte;
    }
  }
  EXPECT_EQ(kCp437[177], U'\u2592');
  EXPECT_EQ(kCp437[178], U'\u2593');
  EXPECT_EQ(kCp437[218], U'\u250C');
  EXPECT_EQ(kCp437[196], U'\u2500');
  EXPECT_EQ(kCp437[180], U'\u2524');
  EXPECT_EQ(kCp437[195], U'\u251C');
  EXPECT_EQ(kCp437[191], U'\u2510');
  EXPECT_EQ(kCp437[1], U'\u263A');
  EXPECT_EQ(kCp437[127], U'\u2302');
  EXPECT_EQ(Cp437FromUnicode(U'\u20AC'), -1);  // the euro sign is not in the set
}

TEST(Cp437, Utf8Encoding) {
  unsigned char out[3];
  ASSERT_EQ(EncodeUtf8(U'A', out), 1);
  EXPECT_EQ(out[0], 'A');
  ASSERT_EQ(EncodeUtf8(U'\u00E9', out), 2);
  EXPECT_EQ(out[0], 0xC3);
  EXPECT_EQ(out[1], 0xA9);
  // U+2592 splits into the bits 0010, 010110 and 010010, which gives E2 96 92.
  ASSERT_EQ(EncodeUtf8(U'\u2592', out), 3);
  EXPECT_EQ(out[0], 0xE2);
  EXPECT_EQ(out[1], 0x96);
  EXPECT_EQ(out[2], 0x92);
}

}  // namespace
}  // namespace zymro
