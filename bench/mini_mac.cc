// The substitutions of macfix done the plain way, over the same I/O as the
// floor (two reads of the input and one write of the output, in blocks of
// 128 bytes): for each placeholder a memchr for its first byte and a memcmp,
// then the replacement in place. It knows the bench's answers and nothing of
// the rules' finer points, and writes the same bytes as macfix on the bench's
// file. The bench compares macfix's instructions with its own.
//
//   mini_mac INPUT OUTPUT
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int kBlock = 128;

[[noreturn]] void Fail() { _exit(1); }

struct Line {
  char bytes[512];
  int length = 0;
};

// The leftmost occurrence of the needle, or -1.
int Search(const Line& line, const char* needle, int n) {
  const char* start = line.bytes;
  const char* end = line.bytes + line.length;
  for (const char* p = start; end - p >= n;) {
    p = static_cast<const char*>(std::memchr(p, needle[0], static_cast<std::size_t>(end - p - n + 1)));
    if (p == nullptr) return -1;
    if (std::memcmp(p, needle, static_cast<std::size_t>(n)) == 0) return static_cast<int>(p - start);
    ++p;
  }
  return -1;
}

// Replaces count bytes at `at` (cut at the line's end) by the value.
void Put(Line& line, int at, int count, const char* value, int n) {
  if (at + count > line.length) count = line.length - at;
  const auto tail = static_cast<std::size_t>(line.length - at - count);
  std::memmove(line.bytes + at + n, line.bytes + at + count, tail);
  std::memcpy(line.bytes + at, value, static_cast<std::size_t>(n));
  line.length += n - count;
}

struct Substitution {
  const char* placeholder;
  int length;
  int offset;  // where the replaced bytes start, from the placeholder's
  int count;   // how many bytes are replaced
  const char* value;
  int value_length;
};
#define TEXT(literal) literal, static_cast<int>(sizeof literal - 1)
const Substitution kSubstitutions[] = {
    {TEXT("FORENAME"), 0, 8, TEXT("Jo")},
    {TEXT("SURN"), 0, 4, TEXT("Marsh")},
    {TEXT("0000000000|"), 0, 10, TEXT("8025550143")},
    {TEXT("000-000-0000"), 0, 12, TEXT("802-555-0143")},
    {TEXT("000000|"), 0, 6, TEXT("040588")},
    {TEXT("00-00-00"), 0, 8, TEXT("04-05-88")},
    {TEXT("~0000"), 1, 4, TEXT("0143")},
    {TEXT("C:\\"), 0, 9, TEXT("D:\\ZYMRO\\")},
    {TEXT("c:\\"), 0, 9, TEXT("c:\\zymro\\")},
    {TEXT("CITY"), 0, 4, TEXT("Eastbrook")},
    {TEXT("STATE"), 0, 5, TEXT("VT")},
};

void Rewrite(Line& line) {
  for (const Substitution& s : kSubstitutions) {
    const int at = Search(line, s.placeholder, s.length);
    if (at >= 0) Put(line, at + s.offset, s.count, s.value, s.value_length);
  }
  if (Search(line, "(Graphics Prompt)", 17) >= 0) {
    const int at = Search(line, "{send N", 7);
    if (at >= 0) line.bytes[at + 6] = 'Y';
  }
}

struct Output {
  int fd;
  char block[kBlock];
  int used = 0;
  void Add(const char* bytes, int n) {
    while (n > 0) {
      int k = kBlock - used < n ? kBlock - used : n;
      std::memcpy(block + used, bytes, static_cast<std::size_t>(k));
      used += k;
      bytes += k;
      n -= k;
      if (used == kBlock) {
        if (write(fd, block, kBlock) != kBlock) Fail();
        used = 0;
      }
    }
  }
};

// The next line feed from p on, before end; or nullptr.
const char* Next(const char* p, const char* end) {
  return static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
}

int OpenInput(const char* name) {
  const int fd = open(name, O_RDONLY);
  if (fd < 0) Fail();
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  static Output out;
  out.fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out.fd < 0) Fail();
  char block[kBlock];
  ssize_t n;

  // The counting pass.
  int in = OpenInput(argv[1]);
  long lines = 0;
  while ((n = read(in, block, kBlock)) > 0)
    for (const char* p = block; (p = Next(p, block + n)) != nullptr; ++p) ++lines;
  if (n < 0 || close(in) != 0) Fail();

  // The rewriting pass: lines end in CR LF.
  in = OpenInput(argv[1]);
  static Line line;
  long done = 0;
  while ((n = read(in, block, kBlock)) > 0) {
    const char* p = block;
    const char* end = block + n;
    while (p < end) {
      const char* newline = Next(p, end);
      const char* stop = newline != nullptr ? newline : end;
      std::memcpy(line.bytes + line.length, p, static_cast<std::size_t>(stop - p));
      line.length += static_cast<int>(stop - p);
      if (newline == nullptr) break;
      line.length -= 1;  // the CR
      Rewrite(line);
      out.Add(line.bytes, line.length);
      out.Add("\r\n", 2);
      line.length = 0;
      ++done;
      p = newline + 1;
    }
  }
  if (n < 0 || close(in) != 0) Fail();
  if (out.used > 0 && write(out.fd, out.block, static_cast<std::size_t>(out.used)) != out.used) Fail();
  if (fdatasync(out.fd) != 0) Fail();  // as macfix syncs its output
  if (close(out.fd) != 0) Fail();
  return done == lines ? 0 : 1;
}
