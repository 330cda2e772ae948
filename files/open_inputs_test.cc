/*
 * Checks the table of open inputs through its public calls, with addresses of local ints as
 * owners, since an owner is only compared. The table outlives a test, so each one ends with its
 * owners forgotten.
 */
#include "files/open_inputs.h"

#include <gtest/gtest.h>

#include <string>

namespace zymro {
namespace {

// Turns a lookup into one string, so that a miss can be compared like a name.
std::string Found(dev_t device, ino_t inode) {
  Text name;
  if (!FindOpenInput(device, inode, name)) return "(none)";
  return std::string(reinterpret_cast<const char*>(name.data()),
                     static_cast<std::size_t>(name.length()));
}

TEST(OpenInputs, AnInputIsFoundByItsIdentityUntilForgotten) {
  int a = 0, b = 0;
  NoteOpenInput(&a, 1, 10, "A.TXT");
  NoteOpenInput(&b, 1, 20, "B.TXT");
  EXPECT_EQ(Found(1, 10), "A.TXT");
  EXPECT_EQ(Found(1, 20), "B.TXT");
  EXPECT_EQ(Found(2, 10), "(none)");  // another device
  // Noted again, the owner's entry is replaced.
  NoteOpenInput(&a, 1, 30, "A2.TXT");
  EXPECT_EQ(Found(1, 10), "(none)");
  EXPECT_EQ(Found(1, 30), "A2.TXT");
  ForgetOpenInput(&a);
  EXPECT_EQ(Found(1, 30), "(none)");
  EXPECT_EQ(Found(1, 20), "B.TXT");
  ForgetOpenInput(&b);
  EXPECT_EQ(Found(1, 20), "(none)");
}

TEST(OpenInputs, AnUnknownIdentityIsNeverKept) {
  int a = 0;
  NoteOpenInput(&a, 0, 0, "UNKNOWN");
  EXPECT_EQ(Found(0, 0), "(none)");
  // Noting an unknown file forgets what the owner had.
  NoteOpenInput(&a, 5, 5, "KNOWN");
  NoteOpenInput(&a, 0, 0, "UNKNOWN");
  // The lookup uses 5, 5, because 0, 0 would be refused whether or not the old entry was gone.
  EXPECT_EQ(Found(5, 5), "(none)");
}

TEST(OpenInputs, EightAreKept) {
  int owners[9];
  // Owners 0 to 7 fill the slots with inodes 100 to 107; owner 8, with inode 108, finds none free.
  for (int i = 0; i < 9; ++i)
    NoteOpenInput(&owners[i], 7, static_cast<ino_t>(100 + i), ("F" + std::to_string(i)).c_str());
  EXPECT_EQ(Found(7, 107), "F7");
  EXPECT_EQ(Found(7, 108), "(none)");
  // A place forgotten is free again.
  ForgetOpenInput(&owners[0]);
  NoteOpenInput(&owners[8], 7, 108, "F8");
  EXPECT_EQ(Found(7, 108), "F8");
  // Owner 0 is forgotten a second time here, which changes nothing.
  for (int& owner : owners) ForgetOpenInput(&owner);
  EXPECT_EQ(Found(7, 108), "(none)");
}

}  // namespace
}  // namespace zymro
