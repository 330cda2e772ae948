/*
 * Checks text joined at compile time against literals, with lengths asserted while compiling and
 * contents compared at run time.
 */
#include "base/constant_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zymro {
namespace {

TEST(ConstantText, JoinsLiteralsNumbersAndRepeats) {
  constexpr auto joined =
      JoinText(ConstantText("more than "), DecimalText<300>(), ConstantText(" lines"));
  // 10 + 3 + 6 characters; each part's closing NUL is dropped.
  static_assert(decltype(joined)::kLength == 19);
  EXPECT_EQ(std::string(joined.c_str()), "more than 300 lines");
  // Zero still takes one digit, since DecimalDigits starts at 1.
  EXPECT_EQ(std::string(DecimalText<0>().c_str()), "0");
  EXPECT_EQ(std::string(DecimalText<9>().c_str()), "9");
  EXPECT_EQ(std::string(DecimalText<10>().c_str()), "10");
  EXPECT_EQ(std::string(DecimalText<1234567>().c_str()), "1234567");
  constexpr auto pattern = JoinText(ConstantText(" "), RepeatedText<'#', 6>(), ConstantText(" "));
  EXPECT_EQ(std::string(pattern.c_str()), " ###### ");
  // Count 0 leaves just the NUL.
  EXPECT_EQ(std::string(RepeatedText<'#', 0>().c_str()), "");
}

}  // namespace
}  // namespace zymro
