/*
 * Compares the mask functions and bit helpers with simple byte-by-byte or bit-by-bit models held
 * in a std::bitset. The first test runs the kernels over random blocks, switching the process-wide
 * kernel as it goes and restoring the best at the end. The second feeds random masks to the
 * helpers, starting with positions around the word boundaries.
 */
#include "base/byte_masks.h"

#include <gtest/gtest.h>

#include <bitset>
#include <random>
#include <string>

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
  // A fixed seed gives the same blocks on every run, so the round in a failure label can be
  // reproduced.
  std::mt19937 random(128);
  const unsigned char kAlphabet[] = {'\r', '\n', 0x1A, '0', ':', 'R', 'T', '(', 'a', 0, 0xFF};
  const unsigned char kSet[5] = {'0', ':', '(', 'R', 'T'};
  for (MaskKernel kernel : {MaskKernel::kPlain, MaskKernel::kSse2, MaskKernel::kAvx2}) {
    // The request is capped at the best kernel, so without AVX2 the last pass repeats a lower one;
    // the label therefore asks for the current kernel.
    UseMaskKernel(kernel);
    for (int round = 0; round < 3000; ++round) {
      unsigned char block[128];
      // Both values come from the first three letters and may coincide, in which case the first
      // and second masks must be equal.
      const unsigned char byte = kAlphabet[random() % 3];
      const unsigned char second = kAlphabet[random() % 3];
      for (unsigned char& b : block) b = kAlphabet[random() % sizeof kAlphabet];
      // 'a' is neither searched for nor in the set, so these rounds reach the early return of -1
      // in FirstOf.
      if (round % 5 == 0)
        for (unsigned char& b : block) b = 'a';  // none at all
      // A third of the rounds use the full block, since the vector counting paths run only at 128.
      const int count = round % 3 == 0 ? 128 : static_cast<int>(random() % 129);
      std::bitset<128> of_byte, of_second, of_set;
      // The model stays zero from count on, so a stray mark past it fails the comparison.
      for (int i = 0; i < count; ++i) {
        of_byte[static_cast<std::size_t>(i)] = block[i] == byte;
        of_second[static_cast<std::size_t>(i)] = block[i] == second;
        for (unsigned char s : kSet)
          of_set[static_cast<std::size_t>(i)] =
              of_set[static_cast<std::size_t>(i)] || block[i] == s;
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
      const BlockMasks each = MaskOfEach(block, count, byte, second, kSet);
      ASSERT_EQ(Bits(each.first), of_byte) << label;
      ASSERT_EQ(Bits(each.second), of_second) << label;
      ASSERT_EQ(Bits(each.set), of_set) << label;
    }
  }
  UseMaskKernel(BestMaskKernel());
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
