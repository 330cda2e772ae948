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
  // NOLINTNEXTLINE(google-explicit-constructor): implicit, literals stand for texts
  Text(const char* literal)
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
  // Implicit, as assignment is: a text, a literal or another string, cut to C.
  BoundedString(Text source) {  // NOLINT(google-explicit-constructor)
    Assign(source);
  }
  BoundedString(const char* source) {  // NOLINT(google-explicit-constructor)
    Assign(Text(source));
  }
  template <int D>
  BoundedString(const BoundedString<D>& source) {  // NOLINT(google-explicit-constructor)
    Assign(Text(source));
  }
  // Copies only the bytes in use: a string's storage past its length is
  // never read.
  BoundedString(const BoundedString& other) : length_(other.length_) {
    std::memcpy(chars_, other.chars_, length_);
  }
  BoundedString& operator=(const BoundedString& other) {
    if (this != &other) {
      length_ = other.length_;
      std::memcpy(chars_, other.chars_, length_);
    }
    return *this;
  }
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

  // Implicit: a string is read wherever a text is.
  operator Text() const {  // NOLINT(google-explicit-constructor)
    // The length never exceeds the capacity; said here, the optimiser knows
    // every copy out of this string stays inside it.
    if (length_ > C) __builtin_unreachable();
    return Text(chars_, length_);
  }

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
  // For the in-place operations: the storage, and a new length within it.
  unsigned char* mutable_data() { return chars_; }
  void SetLength(int length) { length_ = static_cast<std::uint8_t>(length); }

 private:
  std::uint8_t length_ = 0;
  unsigned char chars_[C];  // bytes 1 to length_ are in use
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

// The bytes at index to index + count - 1 that lie within the text are removed
// and the rest close up.
template <int C>
void Remove(BoundedString<C>& text, int index, int count) {
  if (count <= 0) return;
  const long length = text.length();
  const long first = index < 1 ? 1 : index;
  long end = static_cast<long>(index) + count;  // the first byte that stays
  if (end > length + 1) end = length + 1;
  if (first > length || end <= first) return;
  unsigned char* chars = text.mutable_data();
  std::memmove(chars + (first - 1), chars + (end - 1), static_cast<std::size_t>(length + 1 - end));
  text.SetLength(static_cast<int>(length - (end - first)));
}

// Inserts piece before position index (in front for index <= 1, at the end for
// index > L); the result is cut to the capacity C.
template <int C>
void InsertAt(Text piece, BoundedString<C>& text, int index) {
  const int length = text.length();
  const int at = index < 1 ? 1 : (index > length + 1 ? length + 1 : index);
  unsigned char* chars = text.mutable_data();
  unsigned char copy[255];
  const unsigned char* from = piece.data();
  if (from >= chars && from < chars + C) {  // a piece of the text itself
    std::memcpy(copy, from, static_cast<std::size_t>(piece.length()));
    from = copy;
  }
  const int room = C - (at - 1);  // what may follow the bytes before `at`
  const int piece_kept = piece.length() < room ? piece.length() : room;
  int tail_kept = length - at + 1;
  if (tail_kept > room - piece_kept) tail_kept = room - piece_kept;
  if (tail_kept > 0)
    std::memmove(chars + (at - 1 + piece_kept), chars + (at - 1), static_cast<std::size_t>(tail_kept));
  if (piece_kept > 0) std::memcpy(chars + (at - 1), from, static_cast<std::size_t>(piece_kept));
  text.SetLength(at - 1 + piece_kept + (tail_kept > 0 ? tail_kept : 0));
}

// count copies of character; 0 gives "", more than 80 gives a single copy.
BoundedString<80> RepeatChar(int count, unsigned char character);

}  // namespace zymro
