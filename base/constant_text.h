// Text put together at compile time from literals and constants, for the
// messages and help texts that quote a limit: the limit stays in its one
// constant and the text follows it.
//   constexpr auto kReason = JoinText(ConstantText("more than "),
//                                     DecimalText<kTableLines>(), ConstantText(" lines"));
//   ... kReason.c_str() ...
#pragma once

#include <cstddef>

namespace zymro {

// N bytes: the text and its closing NUL.
template <std::size_t N>
struct ConstantText {
  char chars[N] = {};
  constexpr ConstantText() = default;
  constexpr ConstantText(const char (&text)[N]) {  // NOLINT(google-explicit-constructor)
    for (std::size_t i = 0; i < N; ++i) chars[i] = text[i];
  }
  constexpr const char* c_str() const { return chars; }
  static constexpr std::size_t kLength = N - 1;
};
template <std::size_t N>
ConstantText(const char (&)[N]) -> ConstantText<N>;

constexpr std::size_t DecimalDigits(long long value) {
  std::size_t digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

// The decimal digits of a value of 0 or more.
template <long long value>
constexpr ConstantText<DecimalDigits(value) + 1> DecimalText() {
  static_assert(value >= 0, "a count or a size");
  ConstantText<DecimalDigits(value) + 1> text;
  long long rest = value;
  for (std::size_t i = DecimalDigits(value); i > 0; --i, rest /= 10)
    text.chars[i - 1] = static_cast<char>('0' + rest % 10);
  return text;
}

// The byte, count times.
template <char byte, std::size_t count>
constexpr ConstantText<count + 1> RepeatedText() {
  ConstantText<count + 1> text;
  for (std::size_t i = 0; i < count; ++i) text.chars[i] = byte;
  return text;
}

// The texts one after another.
template <std::size_t... N>
constexpr ConstantText<((N - 1) + ...) + 1> JoinText(const ConstantText<N>&... parts) {
  ConstantText<((N - 1) + ...) + 1> joined;
  std::size_t at = 0;
  (
      [&] {
        for (std::size_t i = 0; i + 1 < N; ++i) joined.chars[at++] = parts.chars[i];
      }(),
      ...);
  return joined;
}

}  // namespace zymro
