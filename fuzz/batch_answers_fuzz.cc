// Gives arbitrary bytes as the standard input of a batch run and checks the
// keys the batch terminal makes of them against a plain model: each line
// (up to LF; a last line without one is entered too), however long, gives
// the characters that the line editor keeps of typing it, then Enter, and
// the end of the input comes after the last line. The first byte picks the
// locale's set: not told, UTF-8, two of one byte a character, five of
// several. Typing a line of well-formed UTF-8 types the code page 437 byte
// of each character (a character the code page lacks, or one it keeps below
// 32, types nothing), in every set; any other line is typed in the set where
// it is not UTF-8 or not told, a character at a time as iconv reads them,
// and byte for byte otherwise. In a set of several bytes a character, bytes
// that begin a character and are broken off by another byte make none: that
// byte is taken afresh where it is a control code, a space or punctuation
// below '0', or DEL, and dropped with them otherwise. A letter followed by a
// combining mark it composes with in code page 437 types Backspace and the
// composed character. DEL and BS are Backspace, other control bytes type
// nothing, and the editor keeps at most kLineEditorLimit characters.
// The same input is then answered to the questionnaire, through the console,
// which must come out as the model of the questionnaire
// (questionnaire_model.h) says for those keys.
#include <sys/mman.h>
#include <unistd.h>

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/charset.h"
#include "base/cp437.h"
#include "console/console.h"
#include "fuzz/questionnaire_model.h"
#include "fuzz/quiet.h"
#include "macfix/macfix.h"
#include "run/run_control.h"
#include "terminal/batch_terminal.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

struct RunEnded {
  int code;
};
[[noreturn]] void ThrowExit(int code) { throw RunEnded{code}; }

// Standard input: a file in memory holding the bytes, read from the start.
int StandardInput(const std::string& input) {
  const int fd = ::memfd_create("stdin", MFD_CLOEXEC);
  Check(fd >= 0);
  Check(::write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size()));
  Check(::lseek(fd, 0, SEEK_SET) == 0);
  return fd;
}

// The code points of a line of well-formed UTF-8, or false: every character
// in its shortest form, none a surrogate, none beyond U+10FFFF.
bool DecodeUtf8(const std::string& line, std::vector<char32_t>& code_points) {
  for (std::size_t i = 0; i < line.size();) {
    const unsigned char lead = static_cast<unsigned char>(line[i]);
    int more;
    char32_t c;
    if (lead < 0x80) {
      more = 0, c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      more = 1, c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      more = 2, c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      more = 3, c = lead & 0x07;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(more) >= line.size() && more > 0) return false;
    for (int k = 1; k <= more; ++k) {
      const unsigned char next = static_cast<unsigned char>(line[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    const char32_t shortest[] = {0, 0x80, 0x800, 0x10000};
    if (c < shortest[more] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
    code_points.push_back(c);
    i += static_cast<std::size_t>(more) + 1;
  }
  return true;
}

// The key for a byte of code page 437 text: Backspace for DEL and BS,
// nothing (-1) for the other control bytes.
int KeyOfByte(unsigned char byte) {
  if (byte == 127 || byte == 8) return 8;
  return byte < 32 ? -1 : byte;
}

// The locales' sets the first byte picks from; codeset empty for not told.
struct Locale {
  const char* codeset;
  zymro::Charset set;
  iconv_t model = reinterpret_cast<iconv_t>(-1);  // the model's own descriptor
};

// Made once and kept to the end, the descriptors with them.
std::vector<Locale>& Locales() {
  static std::vector<Locale>* locales = [] {
    auto* made = new std::vector<Locale>;
    for (const char* codeset : {"", "UTF-8", "ISO-8859-1", "KOI8-R", "BIG5", "GB18030",
                                "SHIFT_JIS", "EUC-JP", "EUC-KR"}) {
      Locale locale{codeset, *codeset == '\0' ? zymro::Charset() : zymro::Charset::ForCodeset(codeset)};
      if (locale.set.EightBit()) locale.model = ::iconv_open("UTF-32LE", codeset);
      Check(!locale.set.EightBit() || locale.model != reinterpret_cast<iconv_t>(-1));
      made->push_back(locale);
    }
    return made;
  }();
  return *locales;
}

// iconv's reading of the bytes as one character: 1 with it, 0 when they
// begin one and stop short, -1 when they make none.
int OneCharacter(iconv_t descriptor, const std::string& bytes, char32_t& c) {
  std::string in = bytes;
  char out[8];
  char* in_at = in.data();
  char* out_at = out;
  std::size_t in_left = in.size();
  std::size_t out_left = sizeof out;
  ::iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
  const std::size_t done = ::iconv(descriptor, &in_at, &in_left, &out_at, &out_left);
  const bool made = sizeof out - out_left >= 4;
  if (done == static_cast<std::size_t>(-1) && !made) return errno == EINVAL ? 0 : -1;
  if (!made || in_left != 0) return -1;
  const unsigned char* u = reinterpret_cast<const unsigned char*>(out);
  c = static_cast<char32_t>(u[0]) | static_cast<char32_t>(u[1]) << 8 |
      static_cast<char32_t>(u[2]) << 16 | static_cast<char32_t>(u[3]) << 24;
  return 1;
}

// The keys of typed characters, a letter and the marks after it composed.
struct Typist {
  std::vector<int> keys;
  int base = -1;  // the last key typed, when a character a mark may go with

  void Key(int key) {
    keys.push_back(key);
    base = key >= 32 ? key : -1;
  }
  void Character(char32_t c) {
    if (c < 128) {
      if (const int key = KeyOfByte(static_cast<unsigned char>(c)); key >= 0) Key(key);
      return;
    }
    if (base >= 0) {
      if (const int composed = zymro::Cp437Composed(static_cast<unsigned char>(base), c);
          composed >= 0) {
        Key(8);
        Key(composed);
        return;
      }
    }
    int key = -1;
    for (int byte = 32; byte < 256 && key < 0; ++byte)
      if (zymro::kCp437[byte] == c) key = byte;
    const int was = base;
    base = -1;
    if (key >= 0) Key(key);
    if (zymro::IsCombiningMark(c)) base = was;
  }
  void Nothing() { base = -1; }  // a key without a character
};

// The rule for a character cut short: its bytes so far are unfinished only
// where one byte more could end them (or leave them unfinished still), and
// a byte that broke them is one with them where some character has a byte
// there, after bytes that begin one.
bool SomeByteEnds(iconv_t model, const std::string& begun) {
  char32_t c = 0;
  for (int b = 0; b < 256; ++b)
    if (OneCharacter(model, begun + static_cast<char>(b), c) >= 0) return true;
  return false;
}
bool SomeCharacterHasItThere(iconv_t model, std::string bytes) {
  char32_t c = 0;
  for (int b = 0; b < 256; ++b) {
    bytes[bytes.size() - 2] = static_cast<char>(b);
    if (OneCharacter(model, bytes.substr(0, bytes.size() - 1), c) == 0 &&
        OneCharacter(model, bytes, c) >= 0)
      return true;
  }
  return false;
}

// The line read in a set that is not UTF-8, controls but DEL and BS left out.
void TypeInSet(const Locale& locale, const std::string& line, Typist& typist) {
  std::string bytes;
  for (char ch : line) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    if (byte >= 32 || byte == 8) bytes += ch;
  }
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 128) {
      typist.Character(byte);
      ++i;
      continue;
    }
    if (!locale.set.Multibyte()) {
      char32_t c = 0;
      // A byte the set leaves out, or one that stands for ASCII, is none.
      if (OneCharacter(locale.model, bytes.substr(i, 1), c) == 1 && c >= 128)
        typist.Character(c);
      else
        typist.Nothing();
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    for (;;) {
      char32_t c = 0;
      const int made = OneCharacter(locale.model, bytes.substr(i, end - i), c);
      if (made == 1) {
        typist.Character(c);
        i = end;
        break;
      }
      const std::string so_far = bytes.substr(i, end - i);
      if (made == 0 && end - i < 4 && (end - i == 1 || SomeByteEnds(locale.model, so_far))) {
        if (end == bytes.size()) {  // cut short by the line's end
          i = end;
          break;
        }
        ++end;
        continue;
      }
      const unsigned char last = static_cast<unsigned char>(bytes[end - 1]);
      // Unfinished bytes that no byte could end are broken by the last one.
      const bool unfinished = made == 0 && end - i < 4;
      const bool with_them = !unfinished && end - i > 1 && last >= '0' && last != 127 &&
                             SomeCharacterHasItThere(locale.model, so_far);
      if (end - i > 1 && !with_them) {
        i = end - 1;  // taken afresh
      } else {
        typist.Nothing();
        i = end;
      }
      break;
    }
  }
}

// The keys typing the line gives in the locale.
std::vector<int> TypedKeys(const Locale& locale, const std::string& line) {
  Typist typist;
  std::vector<char32_t> code_points;
  if (DecodeUtf8(line, code_points)) {
    for (char32_t c : code_points) typist.Character(c);
  } else if (locale.set.EightBit()) {
    TypeInSet(locale, line, typist);
  } else {
    for (char c : line)
      if (const int key = KeyOfByte(static_cast<unsigned char>(c)); key >= 0)
        typist.keys.push_back(key);
  }
  return typist.keys;
}

// The characters the line editor keeps of the typed keys, then Enter.
void AddLineKeys(const Locale& locale, const std::string& line, std::vector<int>& keys) {
  std::vector<int> kept;
  for (int key : TypedKeys(locale, line)) {
    if (key == 8) {
      if (!kept.empty()) kept.pop_back();
    } else if (kept.size() < static_cast<std::size_t>(zymro::kLineEditorLimit)) {
      kept.push_back(key);
    }
  }
  keys.insert(keys.end(), kept.begin(), kept.end());
  keys.push_back(13);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Locale& locale = Locales()[data[0] % Locales().size()];
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int fd = StandardInput(input);
  std::vector<int> got;
  {
    zymro::BatchTerminal terminal(fd, &locale.set);
    for (;;) {
      const int key = terminal.ReadKey();
      if (key == zymro::kInputEnded) break;
      Check(key >= 0 && key <= 255);
      got.push_back(key);
    }
    Check(terminal.ReadKey() == zymro::kInputEnded);  // and so it stays
  }
  ::close(fd);

  std::vector<int> expected;
  for (std::size_t at = 0; at < input.size();) {
    std::size_t end = input.find('\n', at);
    if (end == std::string::npos) end = input.size();
    AddLineKeys(locale, input.substr(at, end - at), expected);
    at = end + 1;
  }
  Check(got == expected);

  // The questionnaire answered from the same input: no key comes after the
  // last line.
  const int answers = StandardInput(input);
  zymro::BatchTerminal terminal(answers, &locale.set);
  zymro::macfix::UserProfile profile;
  static zymro::RunControl run;
  run.SetExitFunction(ThrowExit);
  zymro::SetCurrentRun(&run);
  zymro::Console console(terminal, run);
  int code = -1;
  {
    QuietRun quiet;  // the reason for an input that ended
    try {
      if (!zymro::macfix::AskUserDetails(console, profile)) code = 0;  // rejected
    } catch (const RunEnded& ended) {
      code = ended.code;
    }
  }
  zymro::SetCurrentRun(nullptr);
  zymro::Text file, cause;
  if (code == 1) {
    Check(zymro::NotedFailure(file, cause));
    Check(questionnaire_model::AsString(zymro::String255(file)) == "standard input");
  }
  zymro::ClearFailureNote();
  ::close(answers);

  expected.push_back(zymro::kInputEnded);
  questionnaire_model::ProfileModel answered;
  Check(code == questionnaire_model::AskModel(expected, answered));
  if (code == -1 || code == 0) Check(questionnaire_model::SameAnswers(profile, answered));
  return 0;
}
