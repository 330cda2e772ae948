// Looks for a name in a made-up directory listing, through the file calls
// the tests swap, and checks against a plain model what the letter-case
// search finds and what opening the name as an input gives: the name
// itself, the one other spelling, the report of several, a missing file or
// directory, a folder that cannot be listed (nothing is taken from a listing
// that failed part way: another spelling may be in the part unread), a
// current folder that was removed, or the error number of a failed open.
// The names found go into the reason the run would write, so the visible
// form of that reason, for a reader that takes UTF-8 and for one that does
// not, is checked against a plain model too.
//
// The input: a byte of options (bits 0-2: directory entries per read, less
// one; bit 3: the directory cannot be opened; bits 4-7: the host error every
// file open fails with, 0 for none), a byte whose bit 7 tells that the
// current folder was removed (it lists nothing and holds nothing) and whose
// bits 0-6 are the number of the directory read that fails (0 for none),
// then the name, a line feed, and the listing's names, each ended by "/" or
// a NUL byte.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/charset.h"
#include "base/visible_text.h"
#include "files/dos_name.h"
#include "files/file_errors.h"
#include "files/text_file.h"
#include "run/run_notes.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr int kDirectoryHandle = 900;
constexpr int kFileHandle = 901;

// The host errors an open may fail with, and the error number each stands
// for on an open for reading. An interrupted open (EINTR) is tried again and
// then succeeds.
struct HostError {
  int host_errno;
  int number;
};
constexpr HostError kHostErrors[16] = {
    {0, 0},      {EACCES, 5},  {EPERM, 5},        {EISDIR, 5},  {ETXTBSY, 5}, {EMFILE, 4},
    {ENFILE, 4}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ELOOP, 3},   {EROFS, 150}, {ENXIO, 152},
    {EINTR, 0},  {EIO, 160},   {ENOSPC, 101},     {EBUSY, 162},
};

struct Listing {
  std::vector<std::string> names;
  std::size_t per_read = 1;
  bool directory_fails = false;
  bool folder_removed = false;
  int failing_read = 0;      // 0: none
  int open_errno = 0;        // 0: opens of listed names succeed
  bool interrupted = false;  // the open under way was interrupted once
  std::size_t next = 0;      // the next name a directory read gives
  int reads = 0;
};
Listing g_listing;

bool Listed(const std::string& name) {
  for (const std::string& listed : g_listing.names)
    if (listed == name) return true;
  return false;
}

int FakeOpen(const char* path, int flags, mode_t) {
  if ((flags & O_DIRECTORY) != 0) {
    Check(std::strcmp(path, ".") == 0);
    if (g_listing.directory_fails) {
      errno = EACCES;
      return -1;
    }
    g_listing.next = 0;
    g_listing.reads = 0;
    return kDirectoryHandle;
  }
  if (!Listed(path)) {
    errno = ENOENT;
    return -1;
  }
  if (g_listing.open_errno == EINTR) {
    g_listing.interrupted = !g_listing.interrupted;
    if (!g_listing.interrupted) return kFileHandle;
  }
  if (g_listing.open_errno != 0) {
    errno = g_listing.open_errno;
    return -1;
  }
  return kFileHandle;
}

// Whole struct linux_dirent64 records, as many as asked for and fit.
ssize_t FakeGetdents(int fd, void* buffer, size_t size) {
  Check(fd == kDirectoryHandle);
  if (++g_listing.reads == g_listing.failing_read) {
    errno = EIO;
    return -1;
  }
  char* out = static_cast<char*>(buffer);
  std::size_t used = 0;
  for (std::size_t n = 0; n < g_listing.per_read && g_listing.next < g_listing.names.size(); ++n) {
    const std::string& name = g_listing.names[g_listing.next];
    const std::size_t length = (19 + name.size() + 1 + 7) / 8 * 8;
    if (used + length > size) break;
    std::memset(out + used, 0, length);
    const std::uint64_t inode = g_listing.next + 1;
    const auto record_length = static_cast<unsigned short>(length);
    std::memcpy(out + used, &inode, sizeof inode);
    std::memcpy(out + used + 16, &record_length, sizeof record_length);
    out[used + 18] = 8;  // a regular file
    std::memcpy(out + used + 19, name.data(), name.size());
    used += length;
    ++g_listing.next;
  }
  return static_cast<ssize_t>(used);
}

ssize_t FakeRead(int, void*, size_t) { return 0; }  // every file is empty
int FakeFstat(int, struct stat* info) {
  *info = {};
  info->st_mode = S_IFREG;  // of unknown identity
  return 0;
}
int FakeClose(int) { return 0; }
// The current folder, which has no links left once it was removed; nothing
// else is there to look at.
int FakeStat(const char* path, struct stat* info) {
  if (std::strcmp(path, ".") != 0) {
    errno = ENOENT;
    return -1;
  }
  *info = {};
  info->st_mode = S_IFDIR;
  info->st_nlink = g_listing.folder_removed ? 0 : 2;
  return 0;
}

// ---- The model ---------------------------------------------------------

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameSpelling(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// Why the folder cannot be listed to look for the name in another letter
// case, 0 when it can or when the name is not looked for (it has a
// directory part). The listing takes as many reads as it needs to give every
// name, and one more that gives nothing.
int ListingErrno(const std::string& name) {
  if (name.find('/') != std::string::npos) return 0;
  if (g_listing.directory_fails) return EACCES;
  const std::size_t reads =
      (g_listing.names.size() + g_listing.per_read - 1) / g_listing.per_read + 1;
  if (g_listing.failing_read > 0 && static_cast<std::size_t>(g_listing.failing_read) <= reads)
    return EIO;
  return 0;
}

// The other spellings of the name in a listing that was read to its end;
// names of 80 bytes or more are passed over.
std::vector<std::string> OtherSpellings(const std::string& name) {
  std::vector<std::string> found;
  if (name.find('/') != std::string::npos || ListingErrno(name) != 0) return found;
  for (const std::string& listed : g_listing.names)
    if (listed != name && listed.size() < 80 && SameSpelling(listed, name)) found.push_back(listed);
  return found;
}

std::string AsString(zymro::Text text) {
  return std::string(reinterpret_cast<const char*>(text.data()),
                     static_cast<std::size_t>(text.length()));
}

// The length of the well-formed UTF-8 character at the start of the bytes
// (shortest form, no surrogate, none beyond U+10FFFF) and its code point, or
// 0 when none starts there.
std::size_t Utf8Character(const std::string& bytes, std::size_t at, char32_t& code_point) {
  const unsigned char lead = static_cast<unsigned char>(bytes[at]);
  const std::size_t length = lead < 0x80                   ? 1
                             : lead >= 0xC0 && lead < 0xE0 ? 2
                             : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xF0 && lead < 0xF8 ? 4
                                                           : 0;
  if (length == 0 || at + length > bytes.size()) return 0;
  const unsigned char lead_bits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  code_point = lead & lead_bits[length];
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(bytes[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  const char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < shortest[length] || (code_point >= 0xD800 && code_point <= 0xDFFF) ||
      code_point > 0x10FFFF)
    return 0;
  return length;
}

std::string Escaped(unsigned char byte) {
  switch (byte) {
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\\':
      return "\\\\";
    default:
      break;
  }
  char form[8];
  std::snprintf(form, sizeof form, byte < 0x80 ? "\\%03o" : "\\x%02x", byte);
  return form;
}

// The visible form of outside text as the pieces that are written whole or
// not at all: printable ASCII as it stands; for a UTF-8 reader a well-formed
// character from U+00A0 on as it stands, but for the controls that reorder
// text (as \u and four hex digits), and one below it (a C1 control)
// escaped whole; for another reader a byte from 160 on as it stands, and a
// well-formed UTF-8 character that holds a byte from 128 to 159 escaped whole;
// every other byte escaped alone.
std::vector<std::string> VisiblePieces(const std::string& text, bool utf8) {
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      pieces.push_back(byte >= 32 && byte < 127 && byte != '\\' ? std::string(1, text[at])
                                                                : Escaped(byte));
      ++at;
      continue;
    }
    char32_t code_point = 0;
    const std::size_t length = Utf8Character(text, at, code_point);
    bool shown;
    std::size_t taken = 1;
    if (utf8) {
      shown = length > 0 && code_point >= 0xA0;
      if (length > 0) taken = length;
      const bool reorders = code_point == 0x061C || code_point == 0x200E || code_point == 0x200F ||
                            (code_point >= 0x202A && code_point <= 0x202E) ||
                            (code_point >= 0x2066 && code_point <= 0x2069);
      if (shown && reorders) {
        char form[8];
        std::snprintf(form, sizeof form, "\\u%04x", static_cast<unsigned>(code_point));
        pieces.push_back(form);
        at += taken;
        continue;
      }
    } else {
      bool holds_c1 = false;
      for (std::size_t k = 0; k < length; ++k)
        if (static_cast<unsigned char>(text[at + k]) < 0xA0) holds_c1 = true;
      shown = !holds_c1 && byte >= 0xA0;
      if (holds_c1) taken = length;
    }
    std::string piece;
    for (std::size_t k = 0; k < taken; ++k)
      piece +=
          shown ? std::string(1, text[at + k]) : Escaped(static_cast<unsigned char>(text[at + k]));
    pieces.push_back(piece);
    at += taken;
  }
  return pieces;
}

// The visible form through the product, whole and cut to half its length,
// against the model's pieces.
void CheckVisibleForm(zymro::Text text) {
  const std::string bytes = AsString(text);
  for (bool utf8 : {true, false}) {
    const zymro::Charset reader = utf8 ? zymro::Charset::ForUtf8() : zymro::Charset();
    const std::vector<std::string> pieces = VisiblePieces(bytes, utf8);
    std::string whole;
    for (const std::string& piece : pieces) whole += piece;
    for (std::size_t capacity : {whole.size(), whole.size() / 2}) {
      std::string expected;
      for (const std::string& piece : pieces) {
        if (expected.size() + piece.size() > capacity) break;
        expected += piece;
      }
      std::vector<char> out(capacity + 1);
      const int n = zymro::VisibleForm(text, out.data(), static_cast<int>(capacity), reader);
      Check(std::string(out.data(), static_cast<std::size_t>(n)) == expected);
    }
  }
}

int OpenErrorNumber() {
  for (const HostError& error : kHostErrors)
    if (error.host_errno == g_listing.open_errno) return error.number;
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  g_listing = Listing();
  g_listing.per_read = (data[0] & 7) + 1;
  g_listing.directory_fails = (data[0] & 8) != 0;
  g_listing.open_errno = kHostErrors[data[0] >> 4].host_errno;
  g_listing.folder_removed = (data[1] & 0x80) != 0;
  g_listing.failing_read = data[1] & 0x7F;
  const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::size_t line_end = rest.find('\n');
  std::string name = rest.substr(0, line_end);
  name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
  name = name.substr(0, 79);  // what an input's name holds
  if (line_end != std::string::npos) {
    std::string entry;
    for (char c : rest.substr(line_end + 1)) {
      if (c != '/' && c != '\0') {
        entry += c;
        continue;
      }
      if (!entry.empty()) g_listing.names.push_back(entry.substr(0, 255));
      entry.clear();
    }
  }
  if (g_listing.folder_removed) g_listing.names.clear();

  zymro::FileCalls calls;
  calls.open = FakeOpen;
  calls.read = FakeRead;
  calls.close = FakeClose;
  calls.fstat = FakeFstat;
  calls.stat = FakeStat;
  calls.getdents64 = FakeGetdents;
  zymro::SetFileCalls(&calls);

  const std::vector<std::string> others = OtherSpellings(name);
  const int listing_errno = ListingErrno(name);
  const zymro::CaseVariants variants = zymro::FindCaseVariants(name.c_str());
  Check(variants.list_errno == listing_errno);
  Check(variants.count == static_cast<int>(std::min<std::size_t>(others.size(), 2)));
  if (!others.empty()) Check(std::string(variants.first) == others[0]);
  // Only whole names are listed, the first in byte order, as many as fit;
  // the rest are counted.
  std::vector<std::string> sorted = others;
  std::sort(sorted.begin(), sorted.end());
  std::string listed;
  int left_out = 0;
  for (const std::string& other : sorted) {
    const std::string separator = listed.empty() ? "" : ", ";
    if (listed.size() + separator.size() + other.size() <= zymro::kCaseListRoom)
      listed += separator + other;
    else
      ++left_out;
  }
  Check(AsString(variants.listed) == listed && variants.left_out == left_out);
  if (others.size() >= 2)
    Check(AsString(zymro::SeveralNamesReason(variants)) ==
          "several names differ from it only in letter case: " + listed +
              (left_out > 0 ? " and " + std::to_string(left_out) + " more" : ""));

  zymro::TextFile file;
  const int error = zymro::OpenForReading(file, zymro::Text(name.c_str()));
  int expected = 0;
  std::string expected_cause;
  if (Listed(name) || others.size() == 1) {
    expected = OpenErrorNumber();
  } else if (others.size() > 1) {
    expected = zymro::kFileNotFound;
    expected_cause = AsString(zymro::SeveralNamesReason(variants));
  } else if (g_listing.folder_removed && name.find('/') == std::string::npos) {
    expected = zymro::kPathNotFound;
    expected_cause = "the current folder was removed (cd into it again)";
  } else if (listing_errno != 0) {
    expected = zymro::kFileNotFound;
    expected_cause =
        std::string("not found, and the folder cannot be listed to look for other letter cases: ") +
        std::strerror(listing_errno);
  } else {
    // Of the folders, only the current one is there.
    const std::size_t slash = name.rfind('/');
    const bool folder_missing =
        slash != std::string::npos && slash > 0 && name.substr(0, slash) != ".";
    expected = folder_missing ? zymro::kPathNotFound : zymro::kFileNotFound;
  }
  Check(error == expected);
  zymro::Text noted_file, noted_cause;
  Check(zymro::NotedFailure(noted_file, noted_cause) == (error != 0));
  if (!expected_cause.empty()) Check(AsString(noted_cause) == expected_cause);
  if (error != 0) {
    CheckVisibleForm(noted_file);
    CheckVisibleForm(noted_cause);
  }
  if (error == 0) Check(zymro::CloseFile(file) == 0);

  zymro::SetFileCalls(nullptr);
  zymro::ClearFailureNote();
  zymro::ClearWarnings();
  return 0;
}
