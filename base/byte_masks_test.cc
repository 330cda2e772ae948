#include "base/byte_masks.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace zymro {
namespace {

std::bitset<128> Bits(const ByteMask& m) {
  std::bitset<128> b;
  for (int i = 0; i < 128; ++i) b[static_cast<std::size_t>(i)] = (m.word[i >> 6] >> (i & 63)) & 1;
  return b;
}

// Every way of making the masks, on blocks of a small alphabet (so that the
// bytes looked for are frequent) with every count, gives what a look at each
// byte gives; the bytes past the count are never marked.
TEST(ByteMasks, EachKernelMarksWhatEachByteHolds) {
  std::mt19937 random(128);
  const unsigned char kAlphabet[] = {'\r', '\n', 0x1A, '0', ':', 'R', 'T', '(', 'a', 0, 0xFF};
  const unsigned char kSetBytes[] = {'0', ':', '(', 'R', 'T', '\r', 0, 0xFF};
  for (MaskKernel kernel : {MaskKernel::kPlain, MaskKernel::kSse2, MaskKernel::kAvx2}) {
    UseMaskKernel(kernel);
    for (int round = 0; round < 3000; ++round) {
      unsigned char block[128];
      const unsigned char byte = kAlphabet[random() % 3];
      const unsigned char second = kAlphabet[random() % 3];
      for (unsigned char& b : block) b = kAlphabet[random() % sizeof kAlphabet];
      if (round % 5 == 0)
        for (unsigned char& b : block) b = 'a';  // none at all
      const int count = round % 3 == 0 ? 128 : static_cast<int>(random() % 129);
      // Sets of every size the kernels are made for.
      ByteSet set;
      set.count = 1 + round % ByteSet::kMostBytes;
      for (int k = 0; k < set.count; ++k) set.bytes[k] = kSetBytes[k];
      std::bitset<128> of_byte, of_second, of_set;
      for (int i = 0; i < count; ++i) {
        of_byte[static_cast<std::size_t>(i)] = block[i] == byte;
        of_second[static_cast<std::size_t>(i)] = block[i] == second;
        for (int k = 0; k < set.count; ++k)
          of_set[static_cast<std::size_t>(i)] =
              of_set[static_cast<std::size_t>(i)] || block[i] == set.bytes[k];
      }
      int first = -1;
      for (int i = count - 1; i >= 0; --i)
        if (of_byte[static_cast<std::size_t>(i)]) first = i;
      const std::string label = "kernel " + std::to_string(static_cast<int>(CurrentMaskKernel())) +
                                ", round " + std::to_string(round) + ", count " +
                                std::to_string(count);
      ASSERT_EQ(Bits(MaskOf(block, count, byte)), of_byte) << label;
      ASSERT_EQ(CountOf(block, count, byte), static_cast<int>(of_byte.count())) << label;
      ASSERT_EQ(FirstOf(block, count, byte), first) << label;
      const BlockMasks each = MaskOfEach(block, count, byte, second, set);
      ASSERT_EQ(Bits(each.first), of_byte) << label;
      ASSERT_EQ(Bits(each.second), of_second) << label;
      ASSERT_EQ(Bits(each.set), of_set) << label;
      // The kernel chosen once for the set, as the watched reading uses it.
      const BlockMasks chosen = EachKernelFor(set)(block, count, byte, second, set);
      ASSERT_EQ(Bits(chosen.first), of_byte) << label;
      ASSERT_EQ(Bits(chosen.second), of_second) << label;
      ASSERT_EQ(Bits(chosen.set), of_set) << label;
    }
  }
  // Each kernel the processor has gives a kernel of its own for a set.
  const ByteSet five = {{'0', ':', '(', 'R', 'T'}, 5};
  std::vector<EachKernel> chosen;
  for (MaskKernel kernel : {MaskKernel::kPlain, MaskKernel::kSse2, MaskKernel::kAvx2}) {
    if (kernel > BestMaskKernel()) continue;
    UseMaskKernel(kernel);
    const EachKernel each = EachKernelFor(five);
    for (EachKernel before : chosen) EXPECT_NE(each, before);
    chosen.push_back(each);
  }
  UseMaskKernel(StartMaskKernel());
}

// The masks of a line, of every length up to 256 and from a line that ends
// at the end of its storage, against a look at each byte; and a block's
// mask moved into a line's at every offset.
TEST(ByteMasks, LineMasksMarkWhatEachByteHolds) {
  std::mt19937 random(256);
  const ByteSet set = {{'0', ':', 'T'}, 3};
  for (MaskKernel kernel : {MaskKernel::kPlain, MaskKernel::kSse2, MaskKernel::kAvx2}) {
    UseMaskKernel(kernel);
    for (int length = 0; length <= 256; ++length) {
      std::vector<unsigned char> line(static_cast<std::size_t>(length));
      for (unsigned char& b : line) b = "0:T{ab"[random() % 6];
      std::bitset<256> braces, in_set;
      for (int i = 0; i < length; ++i) {
        braces[static_cast<std::size_t>(i)] = line[static_cast<std::size_t>(i)] == '{';
        in_set[static_cast<std::size_t>(i)] = set.Holds(line[static_cast<std::size_t>(i)]);
      }
      const auto bits = [](const LineMask& m) {
        std::bitset<256> b;
        for (int i = 0; i < 256; ++i)
          b[static_cast<std::size_t>(i)] = (m.word[i >> 6] >> (i & 63)) & 1;
        return b;
      };
      ASSERT_EQ(bits(LineMaskOf(line.data(), length, '{')), braces) << length;
      ASSERT_EQ(bits(LineMaskOf(line.data(), length, set)), in_set) << length;
      ASSERT_EQ(AnyBit(LineMaskOf(line.data(), length, set)), in_set.any()) << length;
    }
  }
  UseMaskKernel(StartMaskKernel());
  for (int round = 0; round < 2000; ++round) {
    ByteMask block;
    block.word[0] = (static_cast<std::uint64_t>(random()) << 32) | random();
    block.word[1] = (static_cast<std::uint64_t>(random()) << 32) | random();
    const int from = static_cast<int>(random() % 129);
    const int count = static_cast<int>(random() % (129 - static_cast<unsigned>(from)));
    const int at = static_cast<int>(random() % (257 - static_cast<unsigned>(count)));
    LineMask line;
    line.word[3] = 1;  // what was there stays
    AddToLine(line, block, from, count, at);
    std::bitset<256> expected;
    expected[192] = true;
    for (int i = 0; i < count; ++i)
      expected[static_cast<std::size_t>(at + i)] =
          expected[static_cast<std::size_t>(at + i)] ||
          ((block.word[(from + i) >> 6] >> ((from + i) & 63)) & 1);
    std::bitset<256> got;
    for (int i = 0; i < 256; ++i)
      got[static_cast<std::size_t>(i)] = (line.word[i >> 6] >> (i & 63)) & 1;
    ASSERT_EQ(got, expected) << "from " << from << " count " << count << " at " << at;
  }
}

// The kernel a run starts with: the one ZYMRO_MASK_KERNEL names, unless the
// processor lacks it, else the best. (CTest runs these tests under each.)
TEST(MaskKernel, StartsWithTheOneTheEnvironmentNames) {
  const char* named = std::getenv(kMaskKernelVariable);
  MaskKernel wanted = BestMaskKernel();
  if (named != nullptr && std::string(named) == "plain") wanted = MaskKernel::kPlain;
  if (named != nullptr && std::string(named) == "sse2" && wanted > MaskKernel::kSse2)
    wanted = MaskKernel::kSse2;
  EXPECT_EQ(StartMaskKernel(), wanted) << (named ? named : "(not set)");
  EXPECT_EQ(CurrentMaskKernel(), StartMaskKernel());
}

// The bit helpers at the words' edges, against a bitset.
TEST(ByteMasks, RangesAndBitsAtTheWordEdges) {
  std::mt19937 random(64);
  for (int round = 0; round < 2000; ++round) {
    ByteMask m;
    m.word[0] = (static_cast<std::uint64_t>(random()) << 32) | random();
    m.word[1] = (static_cast<std::uint64_t>(random()) << 32) | random();
    // Empties word 0 or word 1 in turn, so that NextBit has to cross into the second word or find
    // nothing there.
    if (round % 4 == 0) m.word[round % 8 == 0 ? 0 : 1] = 0;
    const std::bitset<128> bits = Bits(m);
    const int edges[] = {0, 1, 62, 63, 64, 65, 126, 127, 128};
    // The first 81 rounds go through every pair of the nine edges. Round 33 gives from 126 and to
    // 63, a reversed range that must come out empty.
    const int from = round < 81 ? edges[round % 9] : static_cast<int>(random() % 129);
    const int to = round < 81 ? edges[round / 9] : static_cast<int>(random() % 129);
    std::bitset<128> range;
    for (int i = from; i < to; ++i)
      range[static_cast<std::size_t>(i)] = bits[static_cast<std::size_t>(i)];
    int next = -1;
    // Scanning downwards leaves the lowest set bit at or after from; `to` plays no part in
    // NextBit.
    for (int i = 127; i >= from; --i)
      if (bits[static_cast<std::size_t>(i)]) next = i;
    const std::string label = "from " + std::to_string(from) + " to " + std::to_string(to);
    ASSERT_EQ(Bits(Range(m, from, to)), range) << label;
    ASSERT_EQ(AnyBit(m, from, to), range.any()) << label;
    ASSERT_EQ(NextBit(m, from), next) << label;
    ASSERT_EQ(CountBits(m), static_cast<int>(bits.count())) << label;
    // At from 128 the bitset shift gives all zeros, and ShiftDown must agree.
    ASSERT_EQ(Bits(ShiftDown(m, from)), bits >> static_cast<std::size_t>(from)) << label;
  }
}

}  // namespace
}  // namespace zymro
