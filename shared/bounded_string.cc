/*
 * Compares, joins, searches and cuts byte texts, clamping lengths and positions so that no read
 * leaves the text.
 */
#include "shared/bounded_string.h"

namespace zymro {

bool operator==(Text a, Text b) {
  if (a.length() != b.length()) return false;
  // An empty Text may hold a null pointer, which memcmp must not be given.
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
  if (needle.length() > text.length()) return 0;
  // Leftmost first: each candidate start is found with memchr on the
  // needle's first byte, then compared whole.
  const unsigned char* start = text.data();
  // The last start at which the needle still fits: for 5 bytes of text and a needle of 2 it is
  // start + 3, so the compare below stays inside the text.
  const unsigned char* last = start + (text.length() - needle.length());
  const unsigned char first = needle.at(1);
  for (const unsigned char* p = start; p <= last;) {
    const void* hit = std::memchr(p, first, static_cast<std::size_t>(last - p + 1));
    if (hit == nullptr) return 0;
    p = static_cast<const unsigned char*>(hit);
    if (std::memcmp(p, needle.data(), static_cast<std::size_t>(needle.length())) == 0)
      return static_cast<int>(p - start) + 1;
    ++p;
  }
  return 0;
}

String255 Slice(Text text, int index, int count) {
  if (index < 1) index = 1;
  if (index > text.length()) return String255();
  // Remove and InsertAt pass index - 1 as the count, which is negative for an index below 1 and
  // must give an empty front part.
  if (count < 0) count = 0;
  // For 5 bytes, index 4 and count 10, 2 bytes are available and 2 are returned.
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
