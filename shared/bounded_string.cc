#include "shared/bounded_string.h"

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
  if (needle.length() > text.length()) return 0;
  const int last = text.length() - needle.length() + 1;
  for (int p = 1; p <= last; ++p) {
    if (std::memcmp(text.data() + p - 1, needle.data(),
                    static_cast<std::size_t>(needle.length())) == 0)
      return p;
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
