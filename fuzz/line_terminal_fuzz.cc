// What a line-mode terminal hands over, read as line mode reads it
// (LineReading), against a plain model of the line rules: a line ends at
// CR, at LF or at a CR LF pair; the keys sent as sequences give nothing but
// the keypad's characters and kitty's erase; DEL and BS erase; the other
// control bytes give nothing; and an answer keeps kLineEditorLimit
// characters.
//
// The fuzzer's bytes make up what was typed. The line settings hand a line
// ended by CR over with LF and one ended by LF with CR, one line a read,
// and a long line in pieces: the reads are made that way, cut where the
// fuzzer says, and fed in. Then the fuzzer's bytes themselves are fed as
// reads, which must give keys and nothing else.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "terminal/line_terminal.h"
#include "terminal/terminal.h"

namespace {

using zymro::kNoKeyYet;

// One thing typed: its bytes, and what the model makes of it.
struct Typed {
  enum Kind { kCharacter, kErase, kNothing, kLineEnd } kind;
  std::string bytes;
  int key = 0;  // the code page 437 byte of a character
};

Typed Make(std::uint8_t kind, std::uint8_t value) {
  static const char* const kSequences[] = {
      "\x1b[A",    "\x1b[1;5C", "\x1b[3~",       "\x1bOP",   "\x1b[15;2~", "\x1bx",
      "\x1b\x1b[B", "\x1b[3$",  "\x1b]0;t\a",    "\x1b[M !!", "\x1b[<0;1;2M", "\x1b[I",
      "\x1b[13u",  "\x1b[97;5u", "\x1b[27;5;97~", "\xc2\x9b" "A", "\x1bO5p"};
  constexpr int kSequenceCount = sizeof kSequences / sizeof kSequences[0];
  static const char kKeypadFinals[] = "pqrstuvwxynkmjolX";
  static const char kKeypadKeys[] = "0123456789.+-*/,=";
  switch (kind % 8) {
    case 0:
    case 1: {  // a printable ASCII character
      const char c = static_cast<char>(32 + value % 95);
      return {Typed::kCharacter, std::string(1, c), c};
    }
    case 2: {  // a code page 437 character above 127, typed as UTF-8
      const int byte = 128 + value % 128;
      unsigned char utf8[3];
      const int n = zymro::EncodeUtf8(zymro::kCp437[byte], utf8);
      return {Typed::kCharacter, std::string(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(n)), byte};
    }
    case 3:  // a key sent as a sequence
      // A raw C1 byte is not UTF-8: it is dropped as an invalid byte, not
      // read as a CSI, so the letter after it is typed.
      if (value % (kSequenceCount + 1) == kSequenceCount) return {Typed::kCharacter, "\x9b" "B", 'B'};
      return {Typed::kNothing, kSequences[value % (kSequenceCount + 1)]};
    case 4: {  // a keypad key in application mode
      const int at = value % 17;
      return {Typed::kCharacter, std::string("\x1bO") + kKeypadFinals[at], kKeypadKeys[at]};
    }
    case 5: {  // an erase: DEL, BS or kitty's
      static const char* const kErases[] = {"\x7f", "\x08", "\x1b[127u"};
      return {Typed::kErase, kErases[value % 3]};
    }
    case 6: {  // a control byte other than the line ends, ESC and the erases
      int byte = value % 32;
      if (byte == '\r' || byte == '\n' || byte == 27 || byte == 8) byte = 1;
      return {Typed::kNothing, std::string(1, static_cast<char>(byte))};
    }
    default: {  // a line end: CR, LF or CR LF
      static const char* const kEnds[] = {"\r", "\n", "\r\n"};
      return {Typed::kLineEnd, kEnds[value % 3]};
    }
  }
}

// The model: the answers of the typed things, each line end ending one and
// a line left open giving none.
std::vector<std::string> ModelAnswers(const std::vector<Typed>& typed) {
  std::vector<std::string> answers;
  std::string line;
  bool after_cr = false;  // the last thing typed ended in CR
  for (const Typed& t : typed) {
    // An LF right after a CR is the second half of one line end.
    const bool pair = after_cr && t.bytes == "\n";
    after_cr = t.kind == Typed::kLineEnd && t.bytes.back() == '\r';
    if (pair) continue;
    switch (t.kind) {
      case Typed::kCharacter:
        if (static_cast<int>(line.size()) < zymro::kLineEditorLimit) line += static_cast<char>(t.key);
        break;
      case Typed::kErase:
        if (!line.empty()) line.pop_back();
        break;
      case Typed::kNothing:
        break;
      case Typed::kLineEnd:
        answers.push_back(line);
        line.clear();
        break;
    }
  }
  return answers;
}

// Feeds one read and collects the keys given, an answer ending at Enter.
void Feed(zymro::LineReading& reading, std::string read, std::vector<std::string>& answers,
          std::string& open) {
  bool taken = false;
  reading.Take(reinterpret_cast<unsigned char*>(read.data()), static_cast<int>(read.size()), taken);
  for (int key = reading.Next(); key != kNoKeyYet; key = reading.Next()) {
    if (key == 13) {
      answers.push_back(open);
      open.clear();
    } else if (key < 32 || key > 255) {
      std::abort();  // a line gives characters and Enter, nothing else
    } else {
      open += static_cast<char>(key);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<Typed> typed;
  std::string stream;
  std::size_t i = 0;
  for (; i + 1 < size && data[i] != 0xFF; i += 2) {
    typed.push_back(Make(data[i], data[i + 1]));
    stream += typed.back().bytes;
  }
  // After a 0xFF, the bytes say where to cut the lines into pieces.
  std::vector<std::size_t> cuts;
  for (++i; i < size; ++i) cuts.push_back(data[i]);

  // The line settings: CR is handed over as LF, LF as CR, each ending a read.
  std::vector<std::string> reads;
  std::string read;
  std::size_t cut_at = 0;
  for (char c : stream) {
    read += c == '\r' ? '\n' : c == '\n' ? '\r' : c;
    const bool line_end = c == '\r' || c == '\n';
    if (line_end || (cut_at < cuts.size() && read.size() > cuts[cut_at])) {
      if (!line_end) ++cut_at;
      reads.push_back(read);
      read.clear();
    }
  }
  if (!read.empty()) reads.push_back(read);

  zymro::LineReading reading;
  std::vector<std::string> answers;
  std::string open;
  for (const std::string& r : reads) Feed(reading, r, answers, open);
  if (answers != ModelAnswers(typed)) std::abort();

  // Any bytes at all, cut into reads at each line end: keys and Enter only.
  zymro::LineReading raw;
  std::vector<std::string> ignored;
  std::string raw_open;
  std::string piece;
  for (std::size_t j = 0; j < size; ++j) {
    piece += static_cast<char>(data[j]);
    if (data[j] == '\r' || data[j] == '\n' || piece.size() == 64) {
      Feed(raw, piece, ignored, raw_open);
      piece.clear();
    }
  }
  if (!piece.empty()) Feed(raw, piece, ignored, raw_open);
  raw.EndWithinLine();
  return 0;
}
