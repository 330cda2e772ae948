// Bit masks over the bytes of one file buffer (128 bytes): bit i stands for
// byte i. A pass that works a block at a time classifies the block once,
// with a few vector compares per 16 or 32 bytes, and then finds its line
// ends and the bytes it looks for from the masks instead of byte by byte.
#pragma once

#include <cstdint>

namespace zymro {

// A few bytes looked for together (at most kMostBytes), in a fixed order.
struct ByteSet {
  static constexpr int kMostBytes = 8;
  unsigned char bytes[kMostBytes] = {};
  int count = 0;

  constexpr bool Holds(unsigned char byte) const {
    for (int i = 0; i < count; ++i)
      if (bytes[i] == byte) return true;
    return false;
  }
};

struct ByteMask {
  std::uint64_t word[2] = {0, 0};
};

// Bits 0 to n - 1 of a word; n may lie outside 0 to 64.
constexpr std::uint64_t LowBits(int n) {
  return n <= 0 ? 0 : (n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1);
}

// The bits of the mask from `from` up to, not including, `to`.
inline ByteMask Range(const ByteMask& mask, int from, int to) {
  ByteMask r;
  r.word[0] = mask.word[0] & LowBits(to) & ~LowBits(from);
  r.word[1] = mask.word[1] & LowBits(to - 64) & ~LowBits(from - 64);
  return r;
}

// The first set bit at or after from (0 to 128), or -1.
inline int NextBit(const ByteMask& mask, int from) {
  if (from < 64) {
    const std::uint64_t low = mask.word[0] >> from;
    if (low != 0) return from + __builtin_ctzll(low);
    from = 64;
  }
  if (from < 128) {
    const std::uint64_t high = mask.word[1] >> (from - 64);
    if (high != 0) return from + __builtin_ctzll(high);
  }
  return -1;
}

// Whether a bit is set from `from` up to, not including, `to` (both 0 to
// 128).
inline bool AnyBit(const ByteMask& mask, int from, int to) {
  const int next = NextBit(mask, from);
  return next >= 0 && next < to;
}

// The number of set bits (without the population count instruction, which
// the x86-64 baseline lacks).
inline int CountBits(const ByteMask& mask) {
  int n = 0;
  for (std::uint64_t w : mask.word) {
    w = w - ((w >> 1) & 0x5555555555555555u);
    w = (w & 0x3333333333333333u) + ((w >> 2) & 0x3333333333333333u);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    n += static_cast<int>((w * 0x0101010101010101u) >> 56);
  }
  return n;
}

// The bits from `from` on, moved down so that bit `from` becomes bit 0.
inline ByteMask ShiftDown(const ByteMask& mask, int from) {
  ByteMask r;
  if (from <= 0) return mask;
  if (from >= 64) {
    r.word[0] = from >= 128 ? 0 : mask.word[1] >> (from - 64);
    return r;
  }
  r.word[0] = (mask.word[0] >> from) | (mask.word[1] << (64 - from));
  r.word[1] = mask.word[1] >> from;
  return r;
}

// Each of these looks at the first count of the 128 bytes (count 0 to 128);
// the bytes past count are never marked or counted.

// The bytes equal to `byte`.
ByteMask MaskOf(const unsigned char (&buffer)[128], int count, unsigned char byte);
// How many there are.
int CountOf(const unsigned char (&buffer)[128], int count, unsigned char byte);
// The position of the first, or -1.
int FirstOf(const unsigned char (&buffer)[128], int count, unsigned char byte);
// In one pass: the bytes equal to `first`, those equal to `second`, and
// those equal to any of `set`.
struct BlockMasks {
  ByteMask first;
  ByteMask second;
  ByteMask set;
};
BlockMasks MaskOfEach(const unsigned char (&buffer)[128], int count, unsigned char first,
                      unsigned char second, const ByteSet& set);
// MaskOfEach's kernel for a set of set.count bytes under the kernel in use,
// for a reader that classifies every block with the same set: the choice
// is made once, not at every block.
using EachKernel = BlockMasks (*)(const unsigned char* buffer, int count, unsigned char first,
                                  unsigned char second, const ByteSet& set);
EachKernel EachKernelFor(const ByteSet& set);

// Bit masks over the bytes of a line of at most 256 bytes: bit i stands for
// byte i.
struct LineMask {
  std::uint64_t word[4] = {0, 0, 0, 0};
};
inline bool AnyBit(const LineMask& mask) {
  return (mask.word[0] | mask.word[1] | mask.word[2] | mask.word[3]) != 0;
}
// count bits of a block's mask, from `from` on, put into the line's mask from
// bit `at` on (at + count at most 256).
inline void AddToLine(LineMask& line, const ByteMask& block, int from, int count, int at) {
  if (!AnyBit(block, from, from + count)) return;
  const ByteMask bits = ShiftDown(Range(block, from, from + count), from);
  // At most 128 bits from `at` on, in at most three words.
  const int word = at >> 6;
  const int shift = at & 63;
  for (int i = 0; i < 2 && word + i < 4; ++i) {
    line.word[word + i] |= bits.word[i] << shift;
    if (shift != 0 && word + i + 1 < 4) line.word[word + i + 1] |= bits.word[i] >> (64 - shift);
  }
}
// The bytes of the line (length 0 to 256) equal to `byte`, or to any of `set`.
LineMask LineMaskOf(const unsigned char* bytes, int length, unsigned char byte);
LineMask LineMaskOf(const unsigned char* bytes, int length, const ByteSet& set);

// How the masks are made: a plain loop; 16 bytes a step (SSE2, which every
// x86-64 processor has); 32 bytes a step (AVX2, where the processor has it).
// The best one there is is chosen at start-up, unless the environment
// variable ZYMRO_MASK_KERNEL names another (plain, sse2, avx2), so that each
// runs as users get it; one better than the processor allows is not taken.
// The tests try each one there is.
enum class MaskKernel : unsigned char { kPlain, kSse2, kAvx2 };
inline constexpr char kMaskKernelVariable[] = "ZYMRO_MASK_KERNEL";
MaskKernel BestMaskKernel();   // the best the processor allows
MaskKernel StartMaskKernel();  // the one chosen at start-up
MaskKernel CurrentMaskKernel();
void UseMaskKernel(MaskKernel kernel);  // one no better than the best

}  // namespace zymro
