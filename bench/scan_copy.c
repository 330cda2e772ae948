/* A bound, not a program: the floor's reads and writes (floor.c) and the
 * look at every byte that each line needs even when it holds no
 * placeholder, and nothing else. The first pass counts the lines (the CRs);
 * the second finds each line's end and whether it holds one of the bytes
 * that macfix's scan looks for, and copies the bytes through to the output,
 * written in 128-byte blocks. Nothing is rewritten.
 *
 *   scan_copy IN OUT MODE
 *   MODE 0: memchr and memcpy, a line at a time; 1: SSE2 masks of each
 *   block; 2: AVX2 masks of each block
 */
#include <fcntl.h>
#include <immintrin.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kBlock = 128 };
static const unsigned char kScanned[] = {'R', '0', ':', 'T', '('};

static void fail(void) { _exit(1); }

static unsigned char out_block[kBlock];
static int out_used;
static int out_fd;
static long lines, marked;

static void put(const unsigned char* bytes, int n) {
  if (out_used == 0 && n == kBlock) {
    /* A whole block at a block's start goes out as it is. */
    if (write(out_fd, bytes, kBlock) != kBlock) fail();
    return;
  }
  while (n > 0) {
    int k = kBlock - out_used < n ? kBlock - out_used : n;
    memcpy(out_block + out_used, bytes, (size_t)k);
    out_used += k, bytes += k, n -= k;
    if (out_used == kBlock) {
      if (write(out_fd, out_block, kBlock) != kBlock) fail();
      out_used = 0;
    }
  }
}

struct masks {
  uint64_t cr[2], scanned[2];
};

static struct masks sse2(const unsigned char* b, int counting) {
  struct masks m = {{0, 0}, {0, 0}};
  const __m128i cr = _mm_set1_epi8('\r');
  __m128i s[5];
  for (int k = 0; k < 5; ++k) s[k] = _mm_set1_epi8((char)kScanned[k]);
  for (int at = 0; at < kBlock; at += 16) {
    const __m128i v = _mm_loadu_si128((const __m128i*)(b + at));
    m.cr[at >> 6] |= (uint64_t)(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)) << (at & 63);
    if (counting) continue;
    __m128i hit = _mm_cmpeq_epi8(v, s[0]);
    for (int k = 1; k < 5; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, s[k]));
    m.scanned[at >> 6] |= (uint64_t)(unsigned)_mm_movemask_epi8(hit) << (at & 63);
  }
  return m;
}

__attribute__((target("avx2"))) static struct masks avx2(const unsigned char* b, int counting) {
  struct masks m = {{0, 0}, {0, 0}};
  const __m256i cr = _mm256_set1_epi8('\r');
  __m256i s[5];
  for (int k = 0; k < 5; ++k) s[k] = _mm256_set1_epi8((char)kScanned[k]);
  for (int at = 0; at < kBlock; at += 32) {
    const __m256i v = _mm256_loadu_si256((const __m256i*)(b + at));
    m.cr[at >> 6] |= (uint64_t)(unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, cr)) << (at & 63);
    if (counting) continue;
    __m256i hit = _mm256_cmpeq_epi8(v, s[0]);
    for (int k = 1; k < 5; ++k) hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(v, s[k]));
    m.scanned[at >> 6] |= (uint64_t)(unsigned)_mm256_movemask_epi8(hit) << (at & 63);
  }
  return m;
}

static int count_bits(uint64_t w) {
  w = w - ((w >> 1) & 0x5555555555555555u);
  w = (w & 0x3333333333333333u) + ((w >> 2) & 0x3333333333333333u);
  w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return (int)((w * 0x0101010101010101u) >> 56);
}

static uint64_t below(int n) { return n >= 64 ? ~(uint64_t)0 : ((uint64_t)1 << n) - 1; }

/* The lines of a block: each CR ends one, and the bytes before it are
 * looked at for a scanned byte; then the block goes out whole. */
static void pass_block(const unsigned char* b, int n, int mode, int counting) {
  if (mode == 0) {
    for (const unsigned char* p = b; (p = memchr(p, '\r', (size_t)(b + n - p))) != NULL; ++p)
      ++lines;
    if (!counting) put(b, n);
    return;
  }
  unsigned char padded[kBlock];
  if (n < kBlock) {
    memset(padded, 0, sizeof padded);
    memcpy(padded, b, (size_t)n);
    b = padded;
  }
  struct masks m = mode == 1 ? sse2(b, counting) : avx2(b, counting);
  m.cr[0] &= below(n), m.cr[1] &= below(n - 64 > 0 ? n - 64 : 0);
  if (counting) {
    lines += count_bits(m.cr[0]) + count_bits(m.cr[1]);
    return;
  }
  for (int w = 0; w < 2; ++w)
    for (uint64_t bits = m.cr[w]; bits != 0; bits &= bits - 1) {
      const int at = w * 64 + __builtin_ctzll(bits);
      marked += (at < 64 ? m.scanned[0] & below(at) : m.scanned[1] & below(at - 64)) != 0;
    }
  put(b, n);
}

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const int mode = atoi(argv[3]);
  out_fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out_fd < 0) fail();
  unsigned char block[kBlock];
  for (int pass = 0; pass < 2; ++pass) {
    int in = open(argv[1], O_RDONLY);
    if (in < 0) fail();
    ssize_t n;
    while ((n = read(in, block, kBlock)) > 0) pass_block(block, (int)n, mode, pass == 0);
    if (n < 0 || close(in) != 0) fail();
  }
  if (out_used > 0 && write(out_fd, out_block, (size_t)out_used) != out_used) fail();
  const char* sync = getenv("FLOOR_SYNC");
  if (sync != NULL && strcmp(sync, "1") == 0 && fdatasync(out_fd) != 0) fail();
  return close(out_fd) != 0 || lines < 0 || marked < 0;
}
