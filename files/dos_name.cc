#include "files/dos_name.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "files/file_calls.h"

namespace zymro {
namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

const char kSeveralNames[] = "several names differ from it only in letter case: ";
// The most the count of names left out can add (an int's largest).
constexpr std::size_t kMoreRoom = sizeof " and 2147483647 more" - 1;
static_assert(sizeof kSeveralNames - 1 + kCaseListRoom + kMoreRoom <= 255,
              "the reason fits its 255 bytes");

// Adds one directory entry to the variants when it is another spelling of
// the name.
void Consider(const char* entry_name, const char* name, CaseVariants& variants) {
  // The exact name was just found missing; only other spellings count.
  if (!SameIgnoringCase(entry_name, name) || std::strcmp(entry_name, name) == 0) return;
  if (std::strlen(entry_name) >= sizeof variants.first) return;
  if (variants.count == 0) std::strcpy(variants.first, entry_name);
  // Whole names only, in byte order whatever order the directory gives:
  // the spelling goes in its place, and while the list is longer than its
  // room its last names leave it, counted in left_out. Every spelling has
  // the name's length, so the names stand at fixed steps of the list.
  const int length = static_cast<int>(std::strlen(entry_name));
  const int step = length + 2;  // a name and the ", " after it
  const unsigned char* old_list = variants.listed.data();
  const int listed = variants.listed.empty() ? 0 : (variants.listed.length() + 2) / step;
  int place = 0;
  while (place < listed && std::memcmp(old_list + static_cast<std::ptrdiff_t>(place) * step,
                                       entry_name, static_cast<std::size_t>(length)) < 0)
    ++place;
  char merged[kCaseListRoom + 2 + sizeof variants.first];
  int kept = listed + 1;
  while (kept > 1 && kept * step - 2 > kCaseListRoom) {
    --kept;
    ++variants.left_out;
  }
  // A spelling after every name the room holds leaves the list as it was.
  if (place < kept) {
    int at = 0;
    for (int i = 0, from = 0; i < kept; ++i) {
      if (i > 0) {
        merged[at++] = ',';
        merged[at++] = ' ';
      }
      const void* name_bytes = i == place ? static_cast<const void*>(entry_name)
                                          : old_list + static_cast<std::ptrdiff_t>(from++) * step;
      std::memcpy(merged + at, name_bytes, static_cast<std::size_t>(length));
      at += length;
    }
    variants.listed = Text(reinterpret_cast<const unsigned char*>(merged), at);
  }
  variants.count = 2 < variants.count + 1 ? 2 : variants.count + 1;
}

}  // namespace

bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; ++a, ++b)
    if (Upper(*a) != Upper(*b)) return false;
  return *a == *b;
}

// Reads the directory with getdents64 into a buffer on the stack, since
// opendir would allocate.
CaseVariants FindCaseVariants(const char* name) {
  CaseVariants variants;
  if (std::strchr(name, '/') != nullptr) return variants;
  const FileCalls& calls = Calls();
  int dir = calls.open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dir < 0) {
    variants.list_errno = errno;
    return variants;
  }
  alignas(8) char entries[4096];
  for (;;) {
    ssize_t n = calls.getdents64(dir, entries, sizeof entries);
    if (n < 0) {
      const int list_errno = errno;
      variants = CaseVariants();
      variants.list_errno = list_errno;
      break;
    }
    if (n == 0) break;
    for (ssize_t at = 0; at < n;) {
      // struct linux_dirent64: inode (8), offset (8), length (2), type (1), name.
      unsigned short length;
      std::memcpy(&length, entries + at + 16, sizeof length);
      Consider(entries + at + 19, name, variants);
      at += length;
    }
  }
  calls.close(dir);
  return variants;
}

String255 SeveralNamesReason(const CaseVariants& variants) {
  String255 reason = Text(kSeveralNames);
  reason.Append(variants.listed);
  if (variants.left_out == 0) return reason;
  reason.Append(Text(" and "));
  char digits[12];
  int n = 0;
  for (int left = variants.left_out; left > 0 || n == 0; left /= 10)
    digits[n++] = static_cast<char>('0' + left % 10);
  while (n > 0) reason.Append(static_cast<unsigned char>(digits[--n]));
  reason.Append(Text(" more"));
  return reason;
}

bool DirectoryPartMissing(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return false;
  if (slash == path) return false;  // the root always exists
  char directory[80];
  const std::size_t length = static_cast<std::size_t>(slash - path);
  if (length >= sizeof directory) return false;
  std::memcpy(directory, path, length);
  directory[length] = 0;
  struct stat info;
  return Calls().stat(directory, &info) != 0 || !S_ISDIR(info.st_mode);
}

bool CurrentFolderRemoved() {
  // A removed directory has no links left, though it stays open as the
  // current one.
  struct stat info;
  return Calls().stat(".", &info) == 0 && info.st_nlink == 0;
}

}  // namespace zymro
