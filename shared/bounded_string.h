// Fixed-capacity byte strings and the clamping text operations built on them.
//
// Positions are 1-based. Every operation clamps positions and counts that fall
// outside the string instead of failing; the rewriting and merge code relies on
// exactly these results. Nothing here allocates: a string carries storage for
// its whole capacity.
#pragma once

#include <cstdint>
#include <cstring>

namespace zymro {

// A read-only view of some bytes: a string literal, a BoundedString or a slice.
class Text {
 public:
  constexpr Text() = default;
  constexpr Text(const unsigned char* data, int length) : data_(data), length_(length) {}
  Text(const char* literal)  // NOLINT: implicit on purpose, literals stand for texts
      : data_(reinterpret_cast<const unsigned char*>(literal)),
        length_(static_cast<int>(std::strlen(literal))) {}

  const unsigned char* data() const { return data_; }
  int length() const { return length_; }
  bool empty() const { return length_ == 0; }
  // The byte at 1-based position i; 1 <= i <= length().
  unsigned char at(int i) const { return data_[i - 1]; }

 private:
  const unsigned char* data_ = nullptr;
  int length_ = 0;
};

bool operator==(Text a, Text b);

// A byte string of capacity C (1 to 255) with an 8-bit length.
template <int C>
class BoundedString {
  static_assert(C >= 1 && C <= 255, "capacity is 1 to 255");

 public:
  static constexpr int kCapacity = C;

  BoundedString() = default;
  BoundedString(Text source) { Assign(source); }  // NOLINT: assignment cuts to C
  BoundedString(const char* source) { Assign(Text(source)); }  // NOLINT
  template <int D>
  BoundedString(const BoundedString<D>& source) {  // NOLINT
    Assign(Text(source));
  }
  BoundedString(const BoundedString&) = default;
  BoundedString& operator=(const BoundedString&) = default;
  BoundedString& operator=(Text source) {
    Assign(source);
    return *this;
  }
  BoundedString& operator=(const char* source) {
    Assign(Text(source));
    return *this;
  }
  template <int D>
  BoundedString& operator=(const BoundedString<D>& source) {
    Assign(Text(source));
    return *this;
  }

  operator Text() const { return Text(chars_, length_); }  // NOLINT
  Text text() const { return Text(chars_, length_); }

  int length() const { return length_; }
  bool empty() const { return length_ == 0; }
  unsigned char at(int i) const { return chars_[i - 1]; }
  const unsigned char* data() const { return chars_; }

  // Sets the contents to the first min(L, C) bytes of the source.
  void Assign(Text source) {
    int n = source.length() < C ? source.length() : C;
    // The source may overlap this string (a slice of itself).
    if (n > 0) std::memmove(chars_, source.data(), static_cast<std::size_t>(n));
    length_ = static_cast<std::uint8_t>(n);
  }

  // Appends bytes while there is room; what does not fit is dropped.
  void Append(Text tail) {
    int room = C - length_;
    int n = tail.length() < room ? tail.length() : room;
    if (n > 0) std::memmove(chars_ + length_, tail.data(), static_cast<std::size_t>(n));
    length_ = static_cast<std::uint8_t>(length_ + n);
  }
  void Append(unsigned char byte) {
    if (length_ < C) chars_[length_++] = byte;
  }
  void Clear() { length_ = 0; }

 private:
  std::uint8_t length_ = 0;
  unsigned char chars_[C] = {};
};

using String255 = BoundedString<255>;

template <int C, int D>
bool operator==(const BoundedString<C>& a, const BoundedString<D>& b) {
  return Text(a) == Text(b);
}
template <int C>
bool operator==(const BoundedString<C>& a, const char* b) {
  return Text(a) == Text(b);
}

// Concatenation: the first 255 bytes of a followed by b.
String255 operator+(Text a, Text b);
template <int C>
String255 operator+(const BoundedString<C>& a, Text b) {
  return Text(a) + b;
}
template <int C>
String255 operator+(const BoundedString<C>& a, const char* b) {
  return Text(a) + Text(b);
}
template <int C, int D>
String255 operator+(const BoundedString<C>& a, const BoundedString<D>& b) {
  return Text(a) + Text(b);
}

// Position of the leftmost occurrence of needle in text, or 0. An empty needle
// is found at 1 in a non-empty text; nothing is found in an empty text.
int Find(Text needle, Text text);

// The min(count, L - index + 1) bytes from index on; index below 1 counts as 1
// (the count is kept), index past the end or a negative count gives "".
String255 Slice(Text text, int index, int count);

// The bytes at index to index + count - 1 that lie within the text are removed.
template <int C>
void Remove(BoundedString<C>& text, int index, int count) {
  if (count <= 0) return;
  String255 result = Slice(text, 1, index - 1);
  // index + count may exceed 16 bits of range in principle; clamp before use.
  long from = static_cast<long>(index) + count;
  if (from <= 255) result.Append(Slice(text, static_cast<int>(from), 255));
  text = result;
}

// Inserts piece before position index (in front for index <= 1, at the end for
// index > L); the result is cut to the capacity C.
template <int C>
void InsertAt(Text piece, BoundedString<C>& text, int index) {
  String255 result = Slice(text, 1, index - 1);
  result.Append(piece);
  result.Append(Slice(text, index, 255));
  text = result;
}

// count copies of character; 0 gives "", more than 80 gives a single copy.
BoundedString<80> RepeatChar(int count, unsigned char character);

}  // namespace zymro
