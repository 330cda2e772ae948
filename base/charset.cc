#include "base/charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "base/cp437.h"

namespace zymro {
namespace {

// What stands for a code page 437 character a set of one byte a character
// lacks: the stand-ins a text screen is drawn with on such a terminal.
unsigned char StandIn(unsigned char cp437) {
  switch (cp437) {
    case 0xB0:  // light shade
    case 0xB1:  // medium shade
      return ':';
    case 0xB2:  // dark shade
    case 0xDB:  // full block
    case 0xDC:  // lower half block
    case 0xDD:  // left half block
    case 0xDE:  // right half block
    case 0xDF:  // upper half block
    case 0xFE:  // black square
      return '#';
    case 0xB3:  // single vertical line
    case 0xBA:  // double vertical line
      return '|';
    case 0xC4:  // single horizontal line
    case 0xCD:  // double horizontal line
      return '-';
    default:
      break;
  }
  // The other lines of the boxes: corners, junctions and crosses.
  if (cp437 >= 0xB4 && cp437 <= 0xDA) return '+';
  return '?';
}

bool NamesUtf8(const char* value) {
  for (const char* p = value; *p != '\0'; ++p) {
    auto is = [&](const char* word) {
      for (int i = 0; word[i] != '\0'; ++i)
        if (p[i] == '\0' || (p[i] | 0x20) != word[i]) return false;
      return true;
    };
    if (is("utf-8") || is("utf8")) return true;
  }
  return false;
}

// The codeset glibc gives the C and POSIX locales, and its other names.
bool NamesAscii(const char* codeset) {
  return std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "ASCII") == 0 ||
         std::strcmp(codeset, "US-ASCII") == 0;
}

Charset g_terminal;
bool g_known = false;  // g_terminal holds the decision

// The descriptors the sets of several bytes a character read with, one for
// each set named, open for the life of the process: opening one allocates,
// which only the start may do, and reading with one does not.
struct OpenReader {
  char codeset[48];
  iconv_t descriptor;
};
constexpr int kOpenReadersMax = 8;
OpenReader g_readers[kOpenReadersMax];
int g_reader_count = 0;

// NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open fails with the handle (iconv_t)-1
iconv_t NoDescriptor() { return reinterpret_cast<iconv_t>(-1); }

// Converts the bytes to one character of UTF-32. 1: done, with the
// character; 0: the bytes begin one and stop short of its end; -1: they make
// none.
int Convert(iconv_t descriptor, const unsigned char* bytes, int length, char32_t& character) {
  char in[8];
  for (int i = 0; i < length; ++i) in[i] = static_cast<char>(bytes[i]);
  unsigned char out[8] = {};
  char* in_at = in;
  char* out_at = reinterpret_cast<char*>(out);
  std::size_t in_left = static_cast<std::size_t>(length);
  std::size_t out_left = sizeof out;
  ::iconv(descriptor, nullptr, nullptr, nullptr, nullptr);  // the initial state
  const std::size_t done = ::iconv(descriptor, &in_at, &in_left, &out_at, &out_left);
  const bool made = sizeof out - out_left >= 4;
  if (done == static_cast<std::size_t>(-1) && !made) return errno == EINVAL ? 0 : -1;
  // Every byte used for one character (a second, as a set that writes a
  // letter and its mark together may give, is left out).
  if (!made || in_left != 0) return -1;
  character = static_cast<char32_t>(out[0]) | static_cast<char32_t>(out[1]) << 8 |
              static_cast<char32_t>(out[2]) << 16 | static_cast<char32_t>(out[3]) << 24;
  return 1;
}

}  // namespace

Charset Charset::ForBytes(const char32_t (&upper)[128]) {
  Charset set;
  set.kind_ = Kind::kEightBit;
  for (int byte = 0; byte < 128; ++byte) {
    // A byte from 128 that stood for ASCII or a control code would type it;
    // it stands for nothing here.
    set.upper_[byte] = upper[byte] >= 0x80 ? upper[byte] : 0;
  }
  for (int cp437 = 0; cp437 < 256; ++cp437) {
    const char32_t c = kCp437[cp437];
    unsigned char shown = 0;
    if (cp437 >= 32 && cp437 < 127) {
      shown = static_cast<unsigned char>(cp437);
    } else {
      // C1 controls are no code page 437 character, so a set's bytes that
      // stand for them (128 to 159 in ISO 8859) never go out.
      for (int byte = 0; byte < 128 && shown == 0; ++byte)
        if (set.upper_[byte] == c && c != 0) shown = static_cast<unsigned char>(128 + byte);
      if (shown == 0) shown = StandIn(static_cast<unsigned char>(cp437));
    }
    set.shown_[cp437] = shown;
  }
  return set;
}

Charset Charset::ForCodeset(const char* codeset) {
  if (NamesUtf8(codeset)) return ForUtf8();
  if (NamesAscii(codeset)) return Charset();
  for (int i = 0; i < g_reader_count; ++i) {
    if (std::strcmp(g_readers[i].codeset, codeset) == 0) {
      Charset set;
      set.BuildFrom(g_readers[i].descriptor);
      return set;
    }
  }
  // UTF-32 in a fixed byte order: the character of each byte, one at a time.
  iconv_t decode = ::iconv_open("UTF-32LE", codeset);
  if (decode == NoDescriptor()) return Charset();
  Charset set;
  set.BuildFrom(decode);
  if (!set.Multibyte()) {
    ::iconv_close(decode);
    return set;
  }
  // Kept open to read what is typed; a set whose name does not fit, or one
  // beyond the last place, keeps only its characters of one byte.
  if (std::strlen(codeset) < sizeof g_readers[0].codeset && g_reader_count < kOpenReadersMax) {
    OpenReader& kept = g_readers[g_reader_count++];
    std::strcpy(kept.codeset, codeset);  // NOLINT(clang-analyzer-security.insecureAPI.strcpy): fits, checked above
    kept.descriptor = decode;
    return set;
  }
  ::iconv_close(decode);
  set.kind_ = Kind::kEightBit;
  set.reader_ = nullptr;
  return set;
}

void Charset::BuildFrom(void* descriptor) {
  auto* const decode = static_cast<iconv_t>(descriptor);
  char32_t upper[128] = {};
  std::uint32_t leads[4] = {};
  bool several = false;
  for (int byte = 128; byte < 256; ++byte) {
    const unsigned char in[1] = {static_cast<unsigned char>(byte)};
    char32_t character = 0;
    // One character for the one byte, the first of several, or none (a byte
    // the set leaves out).
    const int made = Convert(decode, in, 1, character);
    if (made == 1) upper[byte - 128] = character;
    if (made == 0) {
      leads[(byte - 128) / 32] |= 1u << ((byte - 128) % 32);
      several = true;
    }
  }
  *this = ForBytes(upper);
  if (!several) return;
  kind_ = Kind::kMultibyte;
  for (int i = 0; i < 4; ++i) leads_[i] = leads[i];
  reader_ = descriptor;
}

bool Charset::IsEightBitControl(unsigned char byte) const {
  if (byte < 128) return false;
  if (kind_ == Kind::kUtf8) return false;  // alone, invalid UTF-8
  if (kind_ == Kind::kNotTold) return byte < 160;
  const int bit = byte - 128;
  if ((leads_[bit / 32] & (1u << (bit % 32))) != 0) return false;  // it begins a character
  const char32_t character = upper_[bit];
  return character == 0 || (character >= 0x80 && character < 0xA0);  // none, or a C1 control
}

CharacterReader::Read CharacterReader::Feed(const Charset& set, unsigned char byte,
                                            char32_t& character) {
  if (set.reader_ == nullptr) {
    length_ = 0;
    return Read::kNone;
  }
  const iconv_t descriptor = static_cast<iconv_t>(set.reader_);
  bytes_[length_++] = byte;
  const int made = Convert(descriptor, bytes_, length_, character);
  if (made == 1) {
    length_ = 0;
    return Read::kCharacter;
  }
  // A byte that cannot stand where it came ends the character begun, which
  // is dropped, and is read afresh: a control, a space, punctuation below
  // the digits or DEL never continues one, and for any other byte the set
  // is asked. iconv may take the middle bytes of a long form without a look
  // until the last comes (GB18030's "81 30" and then "h"), so an unfinished
  // one counts only where some byte could still end it.
  if (made == 0 && length_ < kLongest) {
    if (length_ == 1 || CanEnd(descriptor)) return Read::kMore;
  } else if (length_ > 1 && byte >= '0' && byte != 0x7F && CanStand(descriptor)) {
    length_ = 0;
    return Read::kNone;  // a character the set does not have: dropped whole
  }
  const bool retake = length_ > 1;
  length_ = 0;
  return retake ? Read::kRetake : Read::kNone;
}

// Whether one byte more could end the unfinished character held (or leave
// it unfinished still, which says nothing against it).
bool CharacterReader::CanEnd(void* descriptor) {
  char32_t ignored = 0;
  for (int next = 0; next < 256; ++next) {
    bytes_[length_] = static_cast<unsigned char>(next);
    if (Convert(static_cast<iconv_t>(descriptor), bytes_, length_ + 1, ignored) >= 0) return true;
  }
  return false;
}

// Whether the last byte held could stand where it is in some character: the
// byte before it tried at every value.
bool CharacterReader::CanStand(void* descriptor) {
  char32_t ignored = 0;
  unsigned char tried[kLongest];
  for (int i = 0; i < length_; ++i) tried[i] = bytes_[i];
  const iconv_t reader = static_cast<iconv_t>(descriptor);
  for (int before = 0; before < 256; ++before) {
    tried[length_ - 2] = static_cast<unsigned char>(before);
    // Only where the bytes before it are a character begun, not one ended.
    if (Convert(reader, tried, length_ - 1, ignored) == 0 &&
        Convert(reader, tried, length_, ignored) >= 0)
      return true;
  }
  return false;
}

int Charset::Glyph(unsigned char cp437, unsigned char* out) const {
  if (!EightBit()) return EncodeUtf8(kCp437[cp437], out);
  out[0] = shown_[cp437];
  return 1;
}

bool LocaleTakesUtf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  const char* const values[] = {lc_all, lc_ctype, lang};
  for (const char* value : values)
    if (value != nullptr && value[0] != '\0') return NamesUtf8(value);
  return false;
}

namespace {

Charset ByName() {
  return LocaleTakesUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"))
             ? Charset::ForUtf8()
             : Charset();
}

}  // namespace

void SetUpTerminalCharset() {
  g_known = true;
  if (LocaleTakesUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"))) {
    // A locale whose name says UTF-8 is UTF-8: loading it would only cost
    // the run its locale data, some 200 kB of memory.
    g_terminal = Charset::ForUtf8();
  } else if (std::setlocale(LC_CTYPE, "") != nullptr) {
    // Built while the locale is in place: the codeset's name lasts only as
    // long as it.
    g_terminal = Charset::ForCodeset(::nl_langinfo(CODESET));
  } else {
    g_terminal = ByName();
  }
  // The last call of the set-up, on every path: the allocation counter of
  // the measurements takes it as the end of what may allocate.
  std::setlocale(LC_CTYPE, "C");
}

const Charset& TerminalCharset() {
  if (!g_known) {
    g_terminal = ByName();
    g_known = true;
  }
  return g_terminal;
}

}  // namespace zymro
