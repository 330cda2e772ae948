/*
 * Checks loading, byte sets and appending on a freshly cleared Directory, including cut names,
 * empty names and a full table.
 */
#include "fonfix/directory_table.h"

#include <memory>

#include "fonfix/test_fixture.h"

namespace zymro::fonfix {
namespace {

TEST(LoadLine, StoresEveryLineAndIndexesEveryEntry) {
  // The 300 lines of up to 100 characters alone take some 30,000 bytes, which the heap keeps off
  // the stack.
  const auto directory = std::make_unique<Directory>();
  ClearDirectory(*directory);
  const char* const lines[] = {"Spring directory", "", "{Gull Point}+++0000000000 2400",
                               "-- remarks --", "{Lighthouse Keepers Lodge}+++0", "{}+++0"};
  int number = 0;
  for (const char* line : lines) LoadLine(*directory, ++number, line);
  // LoadLine does not count lines, so the total is set here.
  directory->TotalLines = number;
  EXPECT_EQ(TableOf(*directory),
            (std::vector<std::string>{"Spring directory", "", "{Gull Point}+++0000000000 2400",
                                      "-- remarks --", "{Lighthouse Keepers Lodge}+++0", "{}+++0"}));
  EXPECT_EQ(IndexOf(*directory),
            (std::vector<IndexEntry>{{"Gull Point", 3}, {"Lighthouse Keep", 5}, {"", 6}}));
  // Each entry's byte set is known as soon as it is in the index.
  for (int i = 0; i < directory->NameCount; ++i)
    EXPECT_EQ(directory->NameBytes[i], ByteSet(directory->NameIndex[i].Name)) << i;
}

TEST(ByteSet, HoldsEveryByteModulo63AndIsNeverZero) {
  EXPECT_EQ(ByteSet(""), std::uint64_t{1} << 63);
  EXPECT_EQ(ByteSet("A"), (std::uint64_t{1} << 63) | (std::uint64_t{1} << ('A' % 63)));
  EXPECT_EQ(ByteSet("\x02"), ByteSet("A"));  // 65 % 63 == 2
  EXPECT_EQ(ByteSet("ab"), ByteSet("ba"));
  // The byte must count as 255, which gives bit 3; read as a signed -1 it would make the shift
  // count negative.
  EXPECT_EQ(ByteSet("\xFF"), (std::uint64_t{1} << 63) | (std::uint64_t{1} << (255 % 63)));
}

TEST(AppendLine, StopsAtTheTableCapacity) {
  const auto directory = std::make_unique<Directory>();
  ClearDirectory(*directory);
  for (int k = 1; k <= kTableLines; ++k) ASSERT_TRUE(AppendLine(*directory, "x")) << k;
  EXPECT_FALSE(AppendLine(*directory, "one more"));
  EXPECT_EQ(directory->TotalLines, kTableLines);
  EXPECT_EQ(Str(directory->DirectoryTable[kTableLines - 1]), "x");
  // Lines are cut to 100 characters as they are stored.
  ClearDirectory(*directory);
  // Twenty characters too many: the append still succeeds and only the tail is lost.
  const std::string long_line(120, 'y');
  ASSERT_TRUE(AppendLine(*directory, Text(reinterpret_cast<const unsigned char*>(long_line.data()),
                                          static_cast<int>(long_line.size()))));
  EXPECT_EQ(Str(directory->DirectoryTable[0]), std::string(100, 'y'));
}

}  // namespace
}  // namespace zymro::fonfix
