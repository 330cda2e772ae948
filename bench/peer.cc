// A fair peer of macfix's file work, for the bench to measure macfix
// against: the same two passes over ZYMRO.MAC in the current folder (the
// lines counted, then each line rewritten and written to ZYMROUP.MAC) with
// the same 128-byte reads and writes and the sync at the end, done plainly:
// lines found with memchr, each placeholder looked for with memchr on its
// first byte and a compare, every replacement tried on every line. It takes
// the answers as they stand in the output (the directories completed) and
// keeps no mark of the text an answer put in, which the bench's answers
// never need; the bench checks that its output is macfix's, byte for byte.
//
//   peer FIRST LAST CITY STATE UPLOAD CAPTURE PHONE BIRTHDATE GRAPHICS
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int kBlock = 128;
constexpr int kLineCapacity = 255;

[[noreturn]] void Fail() { _exit(1); }

// The input, a block at a time; the data stops at a Ctrl-Z.
struct Input {
  int fd = -1;
  unsigned char block[kBlock];
  int at = 0, count = 0;
  bool ended = false;

  explicit Input(const char* name) : fd(open(name, O_RDONLY)) {
    if (fd < 0) Fail();
  }
  ~Input() { close(fd); }
  bool Fill() {
    if (ended) return false;
    const ssize_t n = read(fd, block, kBlock);
    if (n < 0) Fail();
    at = 0;
    count = static_cast<int>(n);
    if (const void* z = std::memchr(block, 26, static_cast<size_t>(count))) {
      count = static_cast<int>(static_cast<const unsigned char*>(z) - block);
      ended = true;
    }
    if (n == 0) ended = true;
    return count > 0;
  }
  bool More() { return at < count || Fill(); }
};

struct Output {
  int fd = -1;
  unsigned char block[kBlock];
  int used = 0;

  void Put(const unsigned char* bytes, int n) {
    while (n > 0) {
      const int k = kBlock - used < n ? kBlock - used : n;
      std::memcpy(block + used, bytes, static_cast<size_t>(k));
      used += k, bytes += k, n -= k;
      if (used == kBlock) {
        if (write(fd, block, kBlock) != kBlock) Fail();
        used = 0;
      }
    }
  }
};

// Reads the next line (the input has a byte): its first 255 bytes into
// line, the rest, its CR and an LF after the CR passed over.
int ReadLine(Input& in, unsigned char* line) {
  int n = 0;
  for (;;) {
    if (!in.More()) return n;
    const unsigned char* from = in.block + in.at;
    const int left = in.count - in.at;
    const void* cr = std::memchr(from, '\r', static_cast<size_t>(left));
    const int run = cr ? static_cast<int>(static_cast<const unsigned char*>(cr) - from) : left;
    const int take = run < kLineCapacity - n ? run : kLineCapacity - n;
    std::memcpy(line + n, from, static_cast<size_t>(take));
    n += take;
    in.at += run;
    if (cr) {
      ++in.at;
      if (in.More() && in.block[in.at] == '\n') ++in.at;
      return n;
    }
  }
}

struct Line {
  unsigned char bytes[kLineCapacity + 1];
  int n = 0;

  // Where the text first stands, or -1.
  int Find(const char* text, int length) const {
    const unsigned char* end = bytes + n;
    for (const unsigned char* p = bytes; end - p >= length; ++p) {
      p = static_cast<const unsigned char*>(
          std::memchr(p, text[0], static_cast<size_t>(end - p - length + 1)));
      if (p == nullptr) return -1;
      if (std::memcmp(p, text, static_cast<size_t>(length)) == 0)
        return static_cast<int>(p - bytes);
    }
    return -1;
  }
  // count bytes at `at` (as many as there are) give way to value; what goes
  // past 255 bytes is lost.
  void Put(int at, int count, const char* value, int length) {
    if (at + count > n) count = n - at;
    int tail = n - at - count;
    if (at + length + tail > kLineCapacity) tail = kLineCapacity - at - length;
    if (tail > 0) std::memmove(bytes + at + length, bytes + at + count, static_cast<size_t>(tail));
    const int kept = at + length > kLineCapacity ? kLineCapacity - at : length;
    std::memcpy(bytes + at, value, static_cast<size_t>(kept));
    n = at + kept + (tail > 0 ? tail : 0);
  }
};

// An answer and its length, measured once.
struct Value {
  const char* text;
  int length;
};
Value Of(const char* text) { return {text, static_cast<int>(std::strlen(text))}; }

struct Answers {
  Value first, last, city, state, upload, capture, phone, birth, graphics, extension;
};

template <int N>
void Replace(Line& line, const char (&placeholder)[N], int offset, int count, const Value& value) {
  const int at = line.Find(placeholder, N - 1);
  if (at >= 0) line.Put(at + offset, count, value.text, value.length);
}

// A placeholder with dashes: its three runs of zeros get the value's
// pieces (lengths given), the dashes stay.
template <int N>
void ReplaceDashed(Line& line, const char (&placeholder)[N], const char* value,
                   const int (&runs)[3]) {
  const int at = line.Find(placeholder, N - 1);
  if (at < 0) return;
  int to = at, from = 0;
  for (int run : runs) {
    line.Put(to, run, value + from, run);
    to += run + 1;
    from += run;
  }
}

// The letter after "{send " of the first command that has it, or -1.
template <int N>
int Command(const Line& line, const char (&command)[N]) {
  const int at = line.Find(command, N - 1);
  return at < 0 ? -1 : at + 6;
}

void SetLetter(Line& line, int at, const char* letter) {
  line.Put(at, 1, letter, static_cast<int>(std::strlen(letter)));
}

void Graphics(Line& line, const char* answer) {
  int letter = Command(line, "{send N");
  if (letter < 0) letter = Command(line, "{send n");
  const bool yes = std::strcmp(answer, "Y") == 0;
  if (std::strcmp(answer, "N") == 0) {
    letter = Command(line, "{send Y|");
    if (letter < 0) letter = Command(line, "{send y|");
    if (const int empty = Command(line, "{send |"); empty >= 0) {
      line.Put(empty, 0, "N", 1);
      letter = -1;
    }
    if (letter < 0) letter = Command(line, "{send Y");
    if (letter >= 0) SetLetter(line, letter, "N");
  }
  if (yes) {
    if (const int empty = Command(line, "{send |"); empty >= 0) {
      line.Put(empty, 0, "Y", 1);
      letter = -1;
    }
  }
  if (letter >= 0) SetLetter(line, letter, answer);
  if (yes)
    if (const int menu = Command(line, "{send M"); menu >= 0) SetLetter(line, menu, "C");
}

void Rewrite(Line& line, const Answers& a) {
  Replace(line, "FORENAME", 0, 8, a.first);
  Replace(line, "SURN", 0, 4, a.last);
  Replace(line, "0000000000|", 0, 10, a.phone);
  ReplaceDashed(line, "000-000-0000", a.phone.text, {3, 3, 4});
  Replace(line, "000000|", 0, 6, a.birth);
  ReplaceDashed(line, "00-00-00", a.birth.text, {2, 2, 2});
  Replace(line, "~0000", 1, 4, a.extension);
  Replace(line, "C:\\", 0, 9, a.upload);
  Replace(line, "c:\\", 0, 9, a.capture);
  Replace(line, "CITY", 0, 4, a.city);
  Replace(line, "STATE", 0, 5, a.state);
  if (line.Find("(Graphics Prompt)", 17) >= 0) Graphics(line, a.graphics.text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 10 || std::strlen(argv[7]) != 10 || std::strlen(argv[8]) != 6) return 2;
  const Answers answers = {Of(argv[1]), Of(argv[2]), Of(argv[3]), Of(argv[4]), Of(argv[5]),
                           Of(argv[6]), Of(argv[7]), Of(argv[8]), Of(argv[9]), Of(argv[7] + 6)};
  Output out;
  out.fd = open("ZYMROUP.MAC", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out.fd < 0) Fail();
  long lines = 0;
  {
    // The count (macfix shows its progress from it): a line ends at each
    // CR, and the last one may end at the file's end.
    Input in("ZYMRO.MAC");
    bool open_line = false;
    while (in.Fill()) {
      for (const unsigned char* p = in.block;
           (p = static_cast<const unsigned char*>(
                std::memchr(p, '\r', static_cast<size_t>(in.block + in.count - p)))) != nullptr;
           ++p)
        ++lines;
      open_line = in.block[in.count - 1] != '\r';
    }
    if (open_line) ++lines;
  }
  Input in("ZYMRO.MAC");
  Line line;
  static const unsigned char kEnd[] = {'\r', '\n'};
  long done = 0;
  while (in.More()) {
    line.n = ReadLine(in, line.bytes);
    Rewrite(line, answers);
    out.Put(line.bytes, line.n);
    out.Put(kEnd, 2);
    ++done;
  }
  if (out.used > 0 && write(out.fd, out.block, static_cast<size_t>(out.used)) != out.used) Fail();
  if (fdatasync(out.fd) != 0) Fail();
  return close(out.fd) != 0 || lines < 0 || done < 0;
}
