/*
 * Finds which bytes of a 128-byte block, or of a line of up to 256 bytes, equal a wanted value or
 * belong to a small set, and returns the answer as bit masks, counts or positions. The block
 * functions look at g_kernel and hand the work to a plain loop, to 16-byte steps or to 32-byte
 * steps, all giving the same result. The vector kernels load the whole block whatever count says,
 * and Range then clears the bits past it. g_kernel is shared by every call: it is set during
 * static initialisation and changed afterwards only through UseMaskKernel.
 */
#include "base/byte_masks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
// Says only that the AVX2 code can be compiled. Those functions carry their own target attribute,
// so the rest of the code still runs on processors without AVX2, and Detect decides at run time
// whether they may be called.
#define ZYMRO_AVX2 1
#endif

#include <cstdlib>
#include <cstring>
#include <utility>

namespace zymro {
namespace {

// ---- A plain loop -----------------------------------------------------------

BlockMasks EachPlain(const unsigned char* buffer, int count, unsigned char first,
                     unsigned char second, const ByteSet& set) {
  BlockMasks masks;
  for (int i = 0; i < count; ++i) {
    // Byte 70 belongs to word 70 >> 6 = 1, bit 70 & 63 = 6. The constant must be 64 bits wide, as
    // the shift goes up to 63.
    const std::uint64_t bit = std::uint64_t{1} << (i & 63);
    if (buffer[i] == first) masks.first.word[i >> 6] |= bit;
    if (buffer[i] == second) masks.second.word[i >> 6] |= bit;
    if (set.Holds(buffer[i])) masks.set.word[i >> 6] |= bit;
  }
  return masks;
}

ByteMask MaskPlain(const unsigned char* buffer, int count, unsigned char byte) {
  ByteMask mask;
  for (int i = 0; i < count; ++i)
    if (buffer[i] == byte) mask.word[i >> 6] |= std::uint64_t{1} << (i & 63);
  return mask;
}

// ---- 16 bytes a step ----------------------------------------------------------

#if defined(__SSE2__)
inline std::uint64_t Bits16(__m128i hits) {
  // The result fills bits 0 to 15 only, so four of them shifted by 0, 16, 32 and 48 make up a word
  // without overlapping.
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)));
}

ByteMask MaskSse2(const unsigned char* buffer, int count, unsigned char byte) {
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(byte));
  const auto bits = [&](int at) {
    return Bits16(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + at)), wanted));
  };
  ByteMask mask;
  mask.word[0] = bits(0) | bits(16) << 16 | bits(32) << 32 | bits(48) << 48;
  mask.word[1] = bits(64) | bits(80) << 16 | bits(96) << 32 | bits(112) << 48;
  // With count 70, word 0 is kept whole and word 1 keeps its lowest 6 bits. Without this cut,
  // matches in the unused end of the block would be reported.
  return Range(mask, 0, count);
}

// Takes no count and always covers 128 bytes, so CountOf calls it for full blocks only.
int CountSse2(const unsigned char* buffer, unsigned char byte) {
  // Each match subtracts -1 from its lane; no lane takes more than 8.
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(byte));
  __m128i sum = _mm_setzero_si128();
  for (int at = 0; at < 128; at += 16)
    sum = _mm_sub_epi8(
        sum,
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + at)), wanted));
  // Adds up the byte lanes of each 8-byte half into a 64-bit sum. If all 128 bytes match, each
  // lane holds 8, each half gives 64, and the two halves add to 128.
  sum = _mm_sad_epu8(sum, _mm_setzero_si128());
  return _mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_srli_si128(sum, 8));
}

// Merges the eight compares into one before testing, which tells whether there is a match but not
// where. FirstOf builds the full mask only when this returns true.
bool AnySse2(const unsigned char* buffer, unsigned char byte) {
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(byte));
  __m128i any = _mm_setzero_si128();
  for (int at = 0; at < 128; at += 16)
    any = _mm_or_si128(
        any,
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + at)), wanted));
  return _mm_movemask_epi8(any) != 0;
}

// The set's bytes are compared one by one, as many as the set holds: the
// kernels are made for each size, so that the compares are unrolled.
template <std::size_t... K>
inline __m128i InSet16(__m128i v, const __m128i (&wanted)[sizeof...(K)],
                       std::index_sequence<K...> /*each*/) {
  __m128i hit = _mm_setzero_si128();
  ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, wanted[K]))), ...);
  return hit;
}

// N must equal set.count: the kernel reads N bytes of the set and never looks at its count. With a
// larger N, the zeros that fill the unused entries would count as members and mark zero bytes.
template <int N>
BlockMasks EachSse2(const unsigned char* buffer, int count, unsigned char first,
                    unsigned char second, const ByteSet& set) {
  const __m128i b1 = _mm_set1_epi8(static_cast<char>(first));
  const __m128i b2 = _mm_set1_epi8(static_cast<char>(second));
  __m128i wanted[N];
  for (int k = 0; k < N; ++k) wanted[k] = _mm_set1_epi8(static_cast<char>(set.bytes[k]));
  BlockMasks masks;
  // at is a multiple of 16, so the 16 bits always fit within one word: at 80 they go to word 1,
  // shifted by 16. One load serves all three masks.
  const auto chunk = [&](int at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + at));
    const __m128i hit = InSet16(v, wanted, std::make_index_sequence<N>());
    masks.first.word[at >> 6] |= Bits16(_mm_cmpeq_epi8(v, b1)) << (at & 63);
    masks.second.word[at >> 6] |= Bits16(_mm_cmpeq_epi8(v, b2)) << (at & 63);
    masks.set.word[at >> 6] |= Bits16(hit) << (at & 63);
  };
  chunk(0), chunk(16), chunk(32), chunk(48), chunk(64), chunk(80), chunk(96), chunk(112);
  if (count < 128) {
    masks.first = Range(masks.first, 0, count);
    masks.second = Range(masks.second, 0, count);
    masks.set = Range(masks.set, 0, count);
  }
  return masks;
}
#endif

// ---- 32 bytes a step ----------------------------------------------------------

#if defined(ZYMRO_AVX2)
__attribute__((target("avx2"))) inline std::uint64_t Bits32(__m256i hits) {
  // The step through unsigned matters here. A match in byte 31 makes the int negative, and
  // widening it directly to 64 bits would also set bits 32 to 63.
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(hits)));
}

// An unaligned load, so callers may pass a block at any address.
__attribute__((target("avx2"))) inline __m256i Load32(const unsigned char* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

__attribute__((target("avx2"))) ByteMask MaskAvx2(const unsigned char* buffer, int count,
                                                  unsigned char byte) {
  const __m256i wanted = _mm256_set1_epi8(static_cast<char>(byte));
  ByteMask mask;
  mask.word[0] = Bits32(_mm256_cmpeq_epi8(Load32(buffer), wanted)) |
                 Bits32(_mm256_cmpeq_epi8(Load32(buffer + 32), wanted)) << 32;
  mask.word[1] = Bits32(_mm256_cmpeq_epi8(Load32(buffer + 64), wanted)) |
                 Bits32(_mm256_cmpeq_epi8(Load32(buffer + 96), wanted)) << 32;
  return Range(mask, 0, count);
}

__attribute__((target("avx2"))) int CountAvx2(const unsigned char* buffer, unsigned char byte) {
  const __m256i wanted = _mm256_set1_epi8(static_cast<char>(byte));
  __m256i sum = _mm256_setzero_si256();
  for (int at = 0; at < 128; at += 32)
    sum = _mm256_sub_epi8(sum, _mm256_cmpeq_epi8(Load32(buffer + at), wanted));
  // Leaves four 64-bit sums, one for each 8 bytes. If every byte matches, each lane holds 4 and
  // each sum 32; adding the upper 128 bits to the lower gives two sums of 64, and the return adds
  // those to 128.
  sum = _mm256_sad_epu8(sum, _mm256_setzero_si256());
  const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
  return _mm_cvtsi128_si32(half) + _mm_cvtsi128_si32(_mm_srli_si128(half, 8));
}

// Most blocks hold none: one test for the whole block.
__attribute__((target("avx2"))) int FirstAvx2(const unsigned char* buffer, int count,
                                              unsigned char byte) {
  const __m256i wanted = _mm256_set1_epi8(static_cast<char>(byte));
  const __m256i e0 = _mm256_cmpeq_epi8(Load32(buffer), wanted);
  const __m256i e1 = _mm256_cmpeq_epi8(Load32(buffer + 32), wanted);
  const __m256i e2 = _mm256_cmpeq_epi8(Load32(buffer + 64), wanted);
  const __m256i e3 = _mm256_cmpeq_epi8(Load32(buffer + 96), wanted);
  // The test covers all 128 bytes, so it may pass on a match beyond count. With count 10 and the
  // only match at 40, Range clears that bit below and NextBit still returns -1.
  if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(e0, e1), _mm256_or_si256(e2, e3))) == 0)
    return -1;
  ByteMask mask;
  mask.word[0] = Bits32(e0) | Bits32(e1) << 32;
  mask.word[1] = Bits32(e2) | Bits32(e3) << 32;
  return NextBit(Range(mask, 0, count), 0);
}

template <std::size_t... K>
__attribute__((target("avx2"))) inline __m256i InSet32(__m256i v,
                                                       const __m256i (&wanted)[sizeof...(K)],
                                                       std::index_sequence<K...> /*each*/) {
  __m256i hit = _mm256_setzero_si256();
  ((hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(v, wanted[K]))), ...);
  return hit;
}

// As in EachSse2, N must equal set.count.
template <int N>
__attribute__((target("avx2"))) BlockMasks EachAvx2(const unsigned char* buffer, int count,
                                                    unsigned char first, unsigned char second,
                                                    const ByteSet& set) {
  const __m256i b1 = _mm256_set1_epi8(static_cast<char>(first));
  const __m256i b2 = _mm256_set1_epi8(static_cast<char>(second));
  __m256i wanted[N];
  for (int k = 0; k < N; ++k) wanted[k] = _mm256_set1_epi8(static_cast<char>(set.bytes[k]));
  // The target attribute is repeated because the lambda's body is a function of its own that uses
  // AVX2 intrinsics.
  const auto in_set = [&](__m256i v) __attribute__((target("avx2"))) {
    return Bits32(InSet32(v, wanted, std::make_index_sequence<N>()));
  };
  const auto equal = [](__m256i v, __m256i b) __attribute__((target("avx2"))) {
    return Bits32(_mm256_cmpeq_epi8(v, b));
  };
  const __m256i v0 = Load32(buffer);
  const __m256i v1 = Load32(buffer + 32);
  const __m256i v2 = Load32(buffer + 64);
  const __m256i v3 = Load32(buffer + 96);
  BlockMasks masks;
  masks.first.word[0] = equal(v0, b1) | equal(v1, b1) << 32;
  masks.first.word[1] = equal(v2, b1) | equal(v3, b1) << 32;
  masks.second.word[0] = equal(v0, b2) | equal(v1, b2) << 32;
  masks.second.word[1] = equal(v2, b2) | equal(v3, b2) << 32;
  masks.set.word[0] = in_set(v0) | in_set(v1) << 32;
  masks.set.word[1] = in_set(v2) | in_set(v3) << 32;
  if (count < 128) {
    masks.first = Range(masks.first, 0, count);
    masks.second = Range(masks.second, 0, count);
    masks.set = Range(masks.set, 0, count);
  }
  return masks;
}
#endif

MaskKernel Detect() {
#if defined(ZYMRO_AVX2)
  // Detect runs during static initialisation, so the processor data is set up here before it is
  // asked for.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return MaskKernel::kAvx2;
#endif
#if defined(__SSE2__)
  // No run-time check is needed: a build with __SSE2__ defined already assumes a processor that
  // has it.
  return MaskKernel::kSse2;
#else
  return MaskKernel::kPlain;
#endif
}

// The kernel the environment asks for, or the best.
MaskKernel Chosen(MaskKernel best) {
  const char* named =
      std::getenv(kMaskKernelVariable);  // NOLINT(concurrency-mt-unsafe): before main
  if (named == nullptr) return best;
  // A name that matches none of the three leaves the best kernel in place.
  MaskKernel kernel = best;
  if (std::strcmp(named, "plain") == 0) kernel = MaskKernel::kPlain;
  if (std::strcmp(named, "sse2") == 0) kernel = MaskKernel::kSse2;
  if (std::strcmp(named, "avx2") == 0) kernel = MaskKernel::kAvx2;
  // Relies on the enumerators being declared from slowest to fastest. Asking for avx2 where the
  // best is kSse2 gives kSse2.
  return kernel < best ? kernel : best;
}

// Chosen once, before main.
const MaskKernel g_best = Detect();
// These three must stay in this order, since each is initialised from the one above it. An
// initialiser elsewhere that runs before them sees zero, which is kPlain.
const MaskKernel g_start = Chosen(g_best);
// A plain variable without a lock, so UseMaskKernel must not run while another thread is using the
// masks.
MaskKernel g_kernel = g_start;

// The vector kernels, made for a set of N bytes.
template <int N>
BlockMasks EachOfSize(const unsigned char* buffer, int count, unsigned char first,
                      unsigned char second, const ByteSet& set) {
#if defined(ZYMRO_AVX2)
  if (g_kernel == MaskKernel::kAvx2) return EachAvx2<N>(buffer, count, first, second, set);
#endif
#if defined(__SSE2__)
  if (g_kernel == MaskKernel::kSse2) return EachSse2<N>(buffer, count, first, second, set);
#endif
  return EachPlain(buffer, count, first, second, set);
}

// The line's bytes, in a block of zeros: the block kernels look at whole
// blocks. Bytes past the length are left out of the masks.
struct LineBlocks {
  unsigned char block[2][128];
};
// length must be at most 256, the size of the two blocks; it is not checked here. Clearing
// everything first gives the kernels defined bytes to load past the line's end.
void Copy(const unsigned char* bytes, int length, LineBlocks& blocks) {
  std::memset(blocks.block, 0, sizeof blocks.block);
  // An empty line may come with a null pointer, which must not reach memcpy.
  if (length > 0) std::memcpy(blocks.block, bytes, static_cast<std::size_t>(length));
}

}  // namespace

MaskKernel BestMaskKernel() { return g_best; }
MaskKernel StartMaskKernel() { return g_start; }
MaskKernel CurrentMaskKernel() { return g_kernel; }
// A kernel above the best is quietly lowered to it, so CurrentMaskKernel may differ from what was
// asked for.
void UseMaskKernel(MaskKernel kernel) { g_kernel = kernel < g_best ? kernel : g_best; }

// The array reference makes the compiler insist on 128 bytes of storage, which the vector kernels
// read even when count is smaller.
ByteMask MaskOf(const unsigned char (&buffer)[128], int count, unsigned char byte) {
#if defined(ZYMRO_AVX2)
  if (g_kernel == MaskKernel::kAvx2) return MaskAvx2(buffer, count, byte);
#endif
#if defined(__SSE2__)
  if (g_kernel == MaskKernel::kSse2) return MaskSse2(buffer, count, byte);
#endif
  return MaskPlain(buffer, count, byte);
}

int CountOf(const unsigned char (&buffer)[128], int count, unsigned char byte) {
  if (count == 128) {
#if defined(ZYMRO_AVX2)
    if (g_kernel == MaskKernel::kAvx2) return CountAvx2(buffer, byte);
#endif
#if defined(__SSE2__)
    if (g_kernel == MaskKernel::kSse2) return CountSse2(buffer, byte);
#endif
  }
  // Partly filled blocks come here, as does the plain kernel: the mask is already cut to count, so
  // its set bits are the answer.
  return CountBits(MaskOf(buffer, count, byte));
}

int FirstOf(const unsigned char (&buffer)[128], int count, unsigned char byte) {
#if defined(ZYMRO_AVX2)
  if (g_kernel == MaskKernel::kAvx2) return FirstAvx2(buffer, count, byte);
#endif
#if defined(__SSE2__)
  // Most blocks hold none: one test for the whole block.
  if (g_kernel == MaskKernel::kSse2 && count == 128 && !AnySse2(buffer, byte)) return -1;
#endif
  return NextBit(MaskOf(buffer, count, byte), 0);
}

namespace {

// Reads g_kernel when called. A pointer handed out earlier keeps its kernel after UseMaskKernel
// changes the choice.
template <int N>
EachKernel KernelOfSize() {
#if defined(ZYMRO_AVX2)
  if (g_kernel == MaskKernel::kAvx2) return EachAvx2<N>;
#endif
#if defined(__SSE2__)
  if (g_kernel == MaskKernel::kSse2) return EachSse2<N>;
#endif
  return EachPlain;
}

}  // namespace

// Turns the run-time size into the template argument the kernels need. The pointer returned must
// be used only with sets of the same count, because the size is built into it.
EachKernel EachKernelFor(const ByteSet& set) {
  switch (set.count) {
    case 1:
      return KernelOfSize<1>();
    case 2:
      return KernelOfSize<2>();
    case 3:
      return KernelOfSize<3>();
    case 4:
      return KernelOfSize<4>();
    case 5:
      return KernelOfSize<5>();
    case 6:
      return KernelOfSize<6>();
    case 7:
      return KernelOfSize<7>();
    case 8:
      return KernelOfSize<8>();
    // An empty set ends up here: no vector kernel is made for size 0, and the plain loop then
    // marks first and second and leaves the set's mask empty.
    default:
      return EachPlain;
  }
}

BlockMasks MaskOfEach(const unsigned char (&buffer)[128], int count, unsigned char first,
                      unsigned char second, const ByteSet& set) {
  switch (set.count) {
    case 1:
      return EachOfSize<1>(buffer, count, first, second, set);
    case 2:
      return EachOfSize<2>(buffer, count, first, second, set);
    case 3:
      return EachOfSize<3>(buffer, count, first, second, set);
    case 4:
      return EachOfSize<4>(buffer, count, first, second, set);
    case 5:
      return EachOfSize<5>(buffer, count, first, second, set);
    case 6:
      return EachOfSize<6>(buffer, count, first, second, set);
    case 7:
      return EachOfSize<7>(buffer, count, first, second, set);
    case 8:
      return EachOfSize<8>(buffer, count, first, second, set);
    default:
      return EachPlain(buffer, count, first, second, set);
  }
}

LineMask LineMaskOf(const unsigned char* bytes, int length, unsigned char byte) {
  LineMask line;
#if defined(__SSE2__)
  // Both vector kernels take this path; there is no 32-byte version for a line.
  if (g_kernel != MaskKernel::kPlain) {
    // 16 bytes a step, and the rest in a last 16 bytes that end at the
    // line's end (a multiple of 16 never straddles two words); a short line
    // through a copy, whose bytes past the length are left out.
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(byte));
    const auto bits = [&](const unsigned char* from) {
      return Bits16(
          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), wanted));
    };
    if (length < 16) {
      unsigned char copy[16] = {};
      if (length > 0) std::memcpy(copy, bytes, static_cast<std::size_t>(length));
      // The copy is padded with zeros, so without LowBits a search for byte 0 would mark the
      // padding. For length 0 the mask comes out empty.
      line.word[0] = bits(copy) & LowBits(length);
      return line;
    }
    int at = 0;
    for (; at + 16 <= length; at += 16) line.word[at >> 6] |= bits(bytes + at) << (at & 63);
    // For length 37 the loop stops at 32. The last load covers bytes 21 to 36, the shift by 16 - 5
    // = 11 drops bytes 21 to 31, already done, and the 5 bits left go in from bit 32. Nothing is
    // read past the line's end.
    if (at < length)
      line.word[at >> 6] |= (bits(bytes + length - 16) >> (16 - (length - at))) << (at & 63);
    return line;
  }
#endif
  for (int at = 0; at < length; ++at)
    if (bytes[at] == byte) line.word[at >> 6] |= std::uint64_t{1} << (at & 63);
  return line;
}

LineMask LineMaskOf(const unsigned char* bytes, int length, const ByteSet& set) {
  LineBlocks blocks;
  Copy(bytes, length, blocks);
  LineMask line;
  // A line of 130 bytes takes two rounds, with counts 128 and 2; an empty line takes none and
  // gives an empty mask.
  for (int half = 0; half < 2 && half * 128 < length; ++half) {
    const int count = length - half * 128 < 128 ? length - half * 128 : 128;
    // Only the set's mask is used here, so the two single bytes are passed as 0 and their masks
    // ignored.
    const ByteMask mask = MaskOfEach(blocks.block[half], count, 0, 0, set).set;
    const auto w = 2 * static_cast<std::size_t>(half);
    line.word[w] = mask.word[0];
    line.word[w + 1] = mask.word[1];
  }
  return line;
}

}  // namespace zymro
