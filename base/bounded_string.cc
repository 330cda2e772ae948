#include "base/bounded_string.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zymro {

bool operator==(Text a, Text b) {
  if (a.length() != b.length()) return false;
  return a.length() == 0 ||
         std::memcmp(a.data(), b.data(), static_cast<std::size_t>(a.length())) == 0;
}

String255 operator+(Text a, Text b) {
  String255 result(a);
  result.Append(b);
  return result;
}

int Find(Text needle, Text text) {
  if (text.empty()) return 0;
  if (needle.empty()) return 1;
  const int n = needle.length();
  const int last = text.length() - n;  // the last 0-based start that fits
  if (last < 0) return 0;
  const unsigned char* s = text.data();
  const unsigned char* w = needle.data();
  const unsigned char first = w[0];
  const unsigned char final = w[n - 1];
  // A start is a candidate when the needle's first and last bytes are where
  // they belong; only candidates are compared whole. The texts are short (a
  // line, a name), so the search is done here and not through memchr.
  int i = 0;
#if defined(__SSE2__)
  const __m128i firsts = _mm_set1_epi8(static_cast<char>(first));
  const __m128i finals = _mm_set1_epi8(static_cast<char>(final));
  // Sixteen starts at a time while there are sixteen; the starts left over
  // are taken in one more block that ends at the last start and overlaps the
  // one before, its starts already seen masked off.
  if (last >= 15) {
    const auto candidates = [&](int from) {
      const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + from));
      const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + from + n - 1));
      return static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpeq_epi8(heads, firsts), _mm_cmpeq_epi8(tails, finals))));
    };
    const auto whole = [&](int at) {
      int k = 1;
      while (k < n - 1 && s[at + k] == w[k]) ++k;
      return k >= n - 1;
    };
    for (; i + 15 <= last; i += 16) {
      for (unsigned c = candidates(i); c != 0; c &= c - 1)
        if (whole(i + __builtin_ctz(c))) return i + __builtin_ctz(c) + 1;
    }
    if (i <= last) {
      const int from = last - 15;
      for (unsigned c = candidates(from) & (~0u << (i - from)); c != 0; c &= c - 1)
        if (whole(from + __builtin_ctz(c))) return from + __builtin_ctz(c) + 1;
    }
    return 0;
  }
#endif
  for (; i <= last; ++i) {
    if (s[i] != first || s[i + n - 1] != final) continue;
    int k = 1;
    while (k < n - 1 && s[i + k] == w[k]) ++k;
    if (k >= n - 1) return i + 1;
  }
  return 0;
}

String255 Slice(Text text, int index, int count) {
  if (index < 1) index = 1;
  if (index > text.length()) return String255();
  if (count < 0) count = 0;
  int available = text.length() - index + 1;
  int n = count < available ? count : available;
  return String255(Text(text.data() + index - 1, n));
}

BoundedString<80> RepeatChar(int count, unsigned char character) {
  BoundedString<80> result;
  if (count <= 0) return result;
  if (count > 80) count = 1;
  for (int i = 0; i < count; ++i) result.Append(character);
  return result;
}

}  // namespace zymro
