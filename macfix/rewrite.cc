// The macro line rewriting: twelve replacements, tried in a fixed order on
// every line, put the user's answers in place of the distributed
// placeholders (names, city, state, phone, birth date, extension, upload and
// capture directories) and set the answer letters of the graphics prompt.
//
// A replacement never matches text that an earlier one put into the line: a
// user whose upload path begins with "c:\" or whose city holds "STATE" must
// not have that answer taken for a placeholder. The line is therefore worked
// on together with a mask that marks every byte inserted for a placeholder;
// every search skips an occurrence that overlaps a marked byte and takes the
// next one in the line's own text.
//
// Most lines of a macro file hold no placeholder at all. The noted bytes
// (rewrite.h) mark where one may stand; a line without one is left as it is,
// and each replacement runs only when the noted bytes show that it can find
// something.
#include "macfix/rewrite.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zymro::macfix {
namespace {

// The line being rewritten and, for each of its positions, whether the byte
// there was inserted by a replacement. The mask follows every removal and insertion,
// with the same clamping as the string operations themselves.
class MarkedLine {
 public:
  explicit MarkedLine(String255& line) : line_(line) {}

  int length() const { return line_.length(); }
  const unsigned char* data() const { return line_.data(); }

  // Position of the leftmost occurrence of needle that covers no inserted
  // byte, or 0. The needles are never empty.
  int FindOwn(Text needle) const {
    if (!marked_) return Find(needle, line_);
    for (int from = 1; from <= line_.length();) {
      const int found = Find(needle, Text(line_.data() + from - 1, line_.length() - from + 1));
      if (found == 0) return 0;
      const int p = from + found - 1;
      if (!CoversInserted(p, needle.length())) return p;
      from = p + 1;
    }
    return 0;
  }
  bool CoversInserted(int p, int count) const {
    if (!marked_) return false;
    BuildMask();
    for (int at = p; at < p + count; ++at)
      if (inserted_[at - 1]) return true;
    return false;
  }
  bool Holds(Text needle) const { return FindOwn(needle) > 0; }

  // FindOwn(needle) for a needle that stood at `original` (1-based) in the
  // line as it came, 0 when not known. While every answer put in keeps the
  // bytes on either side of it apart, the needle's leftmost free occurrence
  // is where that one has moved to, if the edits since left it whole; the
  // edits are followed to find out.
  int FindOwnFrom(Text needle, int original) const {
    if (original > 0 && followed_) {
      int p = original;
      const int n = needle.length();
      for (int i = 0; i < edit_count_ && p > 0; ++i) {
        const Edit& e = edits_[i];
        if (p + n - 1 < e.p) continue;                   // wholly before the edit
        p = p >= e.p + e.count ? p + e.n - e.count : 0;  // wholly after it, or cut
      }
      if (p > 0) return p;
    }
    return FindOwn(needle);
  }

  // Removes the bytes at index to index + count - 1 that lie in the line.
  void RemoveAt(int index, int count) {
    BuildMask();
    followed_ = false;
    if (count <= 0) return;
    const int length = line_.length();
    const int first = index < 1 ? 1 : index;
    const long end = static_cast<long>(index) + count;  // first byte kept after the run
    const int after = end > length + 1 ? length + 1 : static_cast<int>(end);
    if (first > length || after <= first) return;
    Remove(line_, index, count);
    if (!marked_) return;
    // Close up the mask the same way: bytes from `after` on move to `first`.
    std::memmove(inserted_ + (first - 1), inserted_ + (after - 1),
                 static_cast<std::size_t>(length + 1 - after));
  }

  // Inserts the piece before index, cut to 255 bytes as a whole. The piece's
  // bytes are marked when a replacement puts a user's answer into the line.
  void InsertAt(Text piece, int index, bool mark) {
    BuildMask();
    followed_ = false;
    const int length = line_.length();
    const int at = index < 1 ? 1 : (index > length + 1 ? length + 1 : index);
    zymro::InsertAt(piece, line_, index);
    // Until the first marked piece the mask is all clear, and is neither
    // kept nor moved.
    if (!marked_) {
      if (!mark) return;
      StartMask(length);
    }
    // Move the mask of the bytes after the insertion point, back to front,
    // then mark the piece; whatever lies beyond the capacity is gone.
    const int shift = piece.length();
    const int room = String255::kCapacity - (at - 1);
    const int piece_kept = shift < room ? shift : room;
    const int tail_kept = length - at + 1 < room - piece_kept ? length - at + 1 : room - piece_kept;
    if (tail_kept > 0)
      std::memmove(inserted_ + (at - 1 + piece_kept), inserted_ + (at - 1),
                   static_cast<std::size_t>(tail_kept));
    std::memset(inserted_ + (at - 1), mark, static_cast<std::size_t>(piece_kept));
  }

  // Puts a user's answer over as many bytes at p, all within the line:
  // digits over a placeholder's zeros. Nothing moves.
  void Overwrite(int p, Text value) {
    if (!Note(p, value.length(), value.length())) EnsureMask();
    unsigned char* chars = line_.mutable_data() + (p - 1);
    for (int k = 0; k < value.length(); ++k) chars[k] = value.data()[k];
    if (built_) std::memset(inserted_ + (p - 1), 1, static_cast<std::size_t>(value.length()));
    marked_ = true;
  }

  // Replaces count bytes at p by a user's answer.
  void Replace(int p, int count, Text value) {
    const int length = line_.length();
    const int n = value.length();
    unsigned char* chars = line_.mutable_data();
    const bool inside = value.data() >= chars && value.data() < chars + String255::kCapacity;
    if (p < 1 || count < 0 || p - 1 + count > length || length - count + n > String255::kCapacity ||
        inside) {
      RemoveAt(p, count);
      InsertAt(value, p, true);
      return;
    }
    // The usual case, in one move: the bytes replaced lie within the line
    // and the answer fits, so nothing is cut.
    if (!Note(p, count, n)) EnsureMask();
    const int at = p - 1;
    const auto tail = static_cast<std::size_t>(length - at - count);
    std::memmove(chars + at + n, chars + at + count, tail);
    if (n > 0) std::memcpy(chars + at, value.data(), static_cast<std::size_t>(n));
    line_.SetLength(length - count + n);
    if (built_) MarkEdit(at, count, n, tail);
    marked_ = true;
  }

 private:
  // The mask comes into use with the first marked piece, clear over the
  // line as it was; every operation that lengthens the line from then on
  // sets the mask of the positions it adds.
  void StartMask(int length) {
    std::memset(inserted_, 0, static_cast<std::size_t>(length));
    marked_ = true;
    built_ = true;
  }
  // Moves the mask as a replacement of count bytes at 0-based `at` by n
  // marked ones, tail bytes after them, moves the line.
  void MarkEdit(int at, int count, int n, std::size_t tail) const {
    if (n != count) std::memmove(inserted_ + at + n, inserted_ + at + count, tail);
    std::memset(inserted_ + at, 1, static_cast<std::size_t>(n));
  }
  // The marks of the replacements made in one move are kept in the list of
  // edits until something asks for the mask, or moves it: most lines never
  // need it (their placeholders are followed through the edits).
  void BuildMask() const {
    if (!marked_ || built_) return;
    std::memset(inserted_, 0, static_cast<std::size_t>(edits_[0].length));
    for (int i = 0; i < edit_count_; ++i) {
      const Edit& e = edits_[i];
      MarkEdit(e.p - 1, e.count, e.n, static_cast<std::size_t>(e.length - (e.p - 1) - e.count));
    }
    built_ = true;
  }
  void EnsureMask() {
    if (!marked_) StartMask(line_.length());
    BuildMask();
  }

  // An edit that replaced count bytes at p of a line of `length` bytes by n
  // bytes, none cut.
  struct Edit {
    short p, count, n, length;
  };
  // Keeps the edit in the list, or says it could not.
  bool Note(int p, int count, int n) {
    if (edit_count_ == kMaxEdits) followed_ = false;
    if (!followed_) return false;
    edits_[edit_count_++] = {static_cast<short>(p), static_cast<short>(count),
                             static_cast<short>(n), static_cast<short>(line_.length())};
    return true;
  }

  String255& line_;
  // Whether a marked piece went in; inserted_ is in use only from then on,
  // and holds the marks once built_ (before, the list of edits does).
  bool marked_ = false;
  mutable bool built_ = false;
  mutable bool inserted_[String255::kCapacity];
  // The placeholder replacements make at most 15 edits; any other edit, or
  // one that cuts the line, ends the following.
  static constexpr int kMaxEdits = 16;
  bool followed_ = true;
  int edit_count_ = 0;
  Edit edits_[kMaxEdits];
};

// The replacements a line may call for, one bit each, in their order.
enum Gate : int {
  kForename,
  kSurname,
  kPhone,
  kDashedPhone,
  kBirthDate,
  kDashedBirthDate,
  kExtension,
  kUpload,
  kCapture,
  kCity,
  kState,
  kGraphics,
  kGateCount
};
constexpr unsigned Bit(Gate gate) { return 1u << gate; }
constexpr unsigned kZeroForms =
    Bit(kPhone) | Bit(kDashedPhone) | Bit(kBirthDate) | Bit(kDashedBirthDate) | Bit(kExtension);

// The replacements that may find something and, when known, where each
// placeholder first stands in the line (1-based; 0 when not known).
struct Gates {
  unsigned open = 0;
  unsigned stood = 0;  // the gates whose position is known; only theirs is set
  unsigned char at[kGateCount];

  void Stand(Gate gate, int q) {
    const int p = q + 1;
    if (!(stood & Bit(gate)) || p < at[gate]) at[gate] = static_cast<unsigned char>(p);
    open |= Bit(gate);
    stood |= Bit(gate);
  }
  int Where(Gate gate) const { return (stood & Bit(gate)) ? at[gate] : 0; }
};

// Whether the needle stands in the text at 0-based position at.
bool StandsAt(Text text, int at, Text needle) {
  const auto n = static_cast<std::size_t>(needle.length());
  return at >= 0 && at + needle.length() <= text.length() &&
         std::memcmp(text.data() + at, needle.data(), n) == 0;
}

// Whether a later replacement can only find what the line held from the
// start. A placeholder is only matched in the line's own bytes (what the
// replacements put in is marked), and an answer put in keeps the bytes on
// either side of it apart; only an empty answer, or a phone or birth date of
// another length than its placeholder's zeros (whose pieces may be empty),
// can join bytes of the line into a placeholder that was not there.
bool AnswersKeepBytesApart(const UserProfile& p) {
  return !p.FirstName.empty() && !p.LastName.empty() && !p.City.empty() && !p.State.empty() &&
         !p.UploadPath.empty() && !p.CapturePath.empty() && p.Phone.length() == 10 &&
         p.BirthDate.length() == 6;
}

// The replacements that may find something, judged from the noted bytes.
// When the answers keep bytes apart, a placeholder counts only where it
// stands in the line whole, and where it first stands is kept; otherwise
// every placeholder that holds one of the line's noted bytes counts, since a
// removal may still bring it together. Either way a replacement left out
// would have found nothing.
Gates GatesOf(Text line, const NotedPositions& noted, bool exact) {
  const unsigned char* bytes = line.data();
  const int length = line.length();
  Gates gates;
  for (int w = 0; w < 4; ++w) {
    for (std::uint64_t bits = noted.word[w]; bits != 0; bits &= bits - 1) {
      const int q = w * 64 + __builtin_ctzll(bits);
      switch (bytes[q]) {
        case 'R':
          if (!exact) {
            gates.open |= Bit(kForename) | Bit(kSurname);
          } else {
            if (StandsAt(line, q - 2, "FORENAME")) gates.Stand(kForename, q - 2);
            if (StandsAt(line, q - 2, "SURN")) gates.Stand(kSurname, q - 2);
          }
          break;
        case 'T':
          if (!exact) {
            gates.open |= Bit(kCity) | Bit(kState);
          } else {
            if (StandsAt(line, q - 2, "CITY")) gates.Stand(kCity, q - 2);
            if (StandsAt(line, q - 1, "STATE")) gates.Stand(kState, q - 1);
            if (StandsAt(line, q - 3, "STATE")) gates.Stand(kState, q - 3);
          }
          break;
        case '0':
          if (!exact) {
            gates.open |= kZeroForms;
          } else if (q == 0 || bytes[q - 1] != '0') {
            // A run of zeros: the forms that hold it end at a bar or a dash
            // after it, or follow a tilde before it.
            int run = 1;
            while (q + run < length && bytes[q + run] == '0') ++run;
            const unsigned char after = q + run < length ? bytes[q + run] : 0;
            if (after == '|') {
              if (run >= 10) gates.Stand(kPhone, q + run - 10);
              if (run >= 6) gates.Stand(kBirthDate, q + run - 6);
            } else if (after == '-') {
              if (StandsAt(line, q + run - 3, "000-000-0000"))
                gates.Stand(kDashedPhone, q + run - 3);
              if (StandsAt(line, q + run - 2, "00-00-00"))
                gates.Stand(kDashedBirthDate, q + run - 2);
            }
            if (q > 0 && bytes[q - 1] == '~' && run >= 4) gates.Stand(kExtension, q - 1);
          }
          break;
        case ':':
          if (!exact) {
            gates.open |= Bit(kUpload) | Bit(kCapture);
          } else if (q > 0 && q + 1 < length && bytes[q + 1] == '\\') {
            if (bytes[q - 1] == 'C') gates.Stand(kUpload, q - 1);
            if (bytes[q - 1] == 'c') gates.Stand(kCapture, q - 1);
          }
          break;
        case '(':
          if (!exact) {
            gates.open |= Bit(kGraphics);
          } else if (StandsAt(line, q, "(Graphics Prompt)")) {
            gates.Stand(kGraphics, q);
          }
          break;
        default:
          break;
      }
    }
  }
  return gates;
}

// The count bytes of an answer from index on, as far as it has them: the
// same bytes as Slice, without copying them. index is 1 or more.
Text Piece(Text value, int index, int count) {
  if (index > value.length() || count <= 0) return Text();
  const int available = value.length() - index + 1;
  return Text(value.data() + index - 1, count < available ? count : available);
}

// Names, directories, city and state: the first free occurrence of the
// placeholder is replaced; for the directories `count` bytes go whatever
// they are.
bool ReplacePlaceholder(MarkedLine& line, Text placeholder, int count, Text value, int original) {
  const int p = line.FindOwnFrom(placeholder, original);
  if (p > 0) line.Replace(p, count, value);
  return p > 0;
}

// Phone, birth date and extension: the placeholder carries a marker (a bar
// after the zeros, a tilde before them) that stays; only the zeros give way
// to the value.
bool ReplaceZeros(MarkedLine& line, Text placeholder, int zeros_offset, int zeros, Text value,
                  int original) {
  const int p = line.FindOwnFrom(placeholder, original);
  if (p == 0) return false;
  if (value.length() == zeros)
    line.Overwrite(p + zeros_offset, value);
  else
    line.Replace(p + zeros_offset, zeros, value);
  return true;
}

// Dashed phone and birth date: the placeholder gets the value in three
// pieces, each over the zeros that it covers, leaving the dashes in place.
struct DashedPiece {
  int line_offset;  // from the placeholder's first position
  int value_index;  // first character of the value that goes there
  int count;
};
bool ReplaceDashed(MarkedLine& line, Text placeholder, const DashedPiece (&pieces)[3], Text value,
                   int original) {
  const int p = line.FindOwnFrom(placeholder, original);
  if (p == 0) return false;
  // A value with all the digits fills the zeros and leaves the dashes.
  const DashedPiece& last = pieces[2];
  if (value.length() == last.value_index + last.count - 1) {
    for (const DashedPiece& piece : pieces)
      line.Overwrite(p + piece.line_offset, Piece(value, piece.value_index, piece.count));
    return true;
  }
  for (const DashedPiece& piece : pieces) {
    line.Replace(p + piece.line_offset, piece.count, Piece(value, piece.value_index, piece.count));
  }
  return true;
}

// Sets the answer letter at x: the graphics prompt's own edits are not marked,
// so that its later steps see them as the line's text.
void SetLetter(MarkedLine& line, int x, Text letter) {
  line.RemoveAt(x, 1);
  line.InsertAt(letter, x, false);
}

// The graphics prompt: the answer letters of the "{send" commands of a
// graphics prompt line. The letter of a command at p stands at p + 6, after "{send ". The
// working position p carries over from one step to the next.
//
// Every step looks for a "{send" command, so the commands that stand in the
// line on their own bytes are found in one look at its braces, and each step picks the
// first whose letters follow. The edits of the steps keep the list true: a
// letter set in place of a letter changes no command's "{send " (nor its
// marks), and a letter put in after an empty command moves the commands
// after it on by one (or past the line's end).
struct Commands {
  int count = 0;
  unsigned char at[43];  // 1-based positions; a 255-byte line holds at most 42

  void MoveOnAfter(int p, int length) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
      const int q = at[i] > p ? at[i] + 1 : at[i];
      if (q + 5 <= length) at[kept++] = static_cast<unsigned char>(q);
    }
    count = kept;
  }
};

// Where the text holds the byte: bit i for 0-based position i.
void PositionsOf(Text text, unsigned char byte, std::uint64_t (&words)[4]) {
  const unsigned char* bytes = text.data();
  const int length = text.length();
  words[0] = words[1] = words[2] = words[3] = 0;
  int at = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(byte));
  const auto bits = [&](const unsigned char* from) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), wanted))));
  };
  if (length >= 16) {
    for (; at + 16 <= length; at += 16) words[at >> 6] |= bits(bytes + at) << (at & 63);
    if (at < length)
      words[at >> 6] |= (bits(bytes + length - 16) >> (16 - (length - at))) << (at & 63);
    return;
  }
#endif
  for (; at < length; ++at)
    if (bytes[at] == byte) words[at >> 6] |= std::uint64_t{1} << (at & 63);
}

Commands CommandsIn(const MarkedLine& line) {
  Commands commands;
  const unsigned char* bytes = line.data();
  const int length = line.length();
  std::uint64_t braces[4];
  PositionsOf(Text(bytes, length), '{', braces);
  for (int w = 0; w < 4; ++w) {
    for (std::uint64_t bits = braces[w]; bits != 0; bits &= bits - 1) {
      const int q = w * 64 + __builtin_ctzll(bits);  // 0-based
      if (q + 6 <= length && std::memcmp(bytes + q + 1, "send ", 5) == 0 &&
          !line.CoversInserted(q + 1, 6))
        commands.at[commands.count++] = static_cast<unsigned char>(q + 1);
    }
  }
  return commands;
}

// FindOwn("{send " + letters) through the commands found; letters are one
// byte, or two when `second` is given.
int FindCommand(const MarkedLine& line, const Commands& commands, unsigned char first,
                int second = -1) {
  const unsigned char* bytes = line.data();
  const int n = second < 0 ? 1 : 2;
  for (int i = 0; i < commands.count; ++i) {
    const int q = commands.at[i] + 6;  // the first letter, 1-based
    if (q - 1 + n <= line.length() && bytes[q - 1] == first && (n == 1 || bytes[q] == second) &&
        !line.CoversInserted(q, n))
      return commands.at[i];
  }
  return 0;
}

void SetGraphicsAnswers(MarkedLine& line, const String255& graphics) {
  Commands commands = CommandsIn(line);
  if (commands.count == 0) return;
  const bool wanted = graphics == "Y";
  int p = FindCommand(line, commands, 'N');
  if (p == 0) p = FindCommand(line, commands, 'n');

  if (graphics == "N") {
    p = FindCommand(line, commands, 'Y', '|');
    if (p == 0) p = FindCommand(line, commands, 'y', '|');
    const int empty = FindCommand(line, commands, '|');
    if (empty > 0) {
      line.InsertAt("N", empty + 6, false);
      commands.MoveOnAfter(empty, line.length());
      p = 0;
    }
    if (p == 0) p = FindCommand(line, commands, 'Y');
    if (p > 0) SetLetter(line, p + 6, "N");
  }

  if (wanted) {
    const int empty = FindCommand(line, commands, '|');
    if (empty > 0) {
      line.InsertAt("Y", empty + 6, false);
      commands.MoveOnAfter(empty, line.length());
      p = 0;
    }
  }

  // Any answer but "Y" (the one that looks for the menu after it) may be
  // longer than the letter it replaces.
  if (p > 0) SetLetter(line, p + 6, graphics);

  if (wanted) {
    const int menu = FindCommand(line, commands, 'M');
    if (menu > 0) SetLetter(line, menu + 6, "C");
  }
}

}  // namespace

NotedPositions NotedPositionsIn(Text line) {
  const unsigned char* bytes = line.data();
  const int length = line.length();
  NotedPositions noted;
#if defined(__SSE2__)
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i colon = _mm_set1_epi8(':');
  const __m128i parenthesis = _mm_set1_epi8('(');
  const __m128i r = _mm_set1_epi8('R');
  const __m128i t = _mm_set1_epi8('T');
  const auto bits = [&](const unsigned char* at) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, zero), _mm_cmpeq_epi8(b, colon)),
                     _mm_or_si128(_mm_cmpeq_epi8(b, parenthesis),
                                  _mm_or_si128(_mm_cmpeq_epi8(b, r), _mm_cmpeq_epi8(b, t))));
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit)));
  };
  if (length < 16) {
    // A short line is looked at through a copy (NUL is no noted byte).
    unsigned char copy[16] = {};
    std::memcpy(copy, bytes, static_cast<std::size_t>(length));
    noted.word[0] = bits(copy);
    return noted;
  }
  int at = 0;
  for (; at + 16 <= length; at += 16) noted.word[at >> 6] |= bits(bytes + at) << (at & 63);
  // The rest in a last 16 bytes that end at the line's end; a multiple of 16
  // never straddles two words.
  if (at < length)
    noted.word[at >> 6] |= (bits(bytes + length - 16) >> (16 - (length - at))) << (at & 63);
#else
  for (int at = 0; at < length; ++at) {
    for (unsigned char n : kNotedBytes)
      if (bytes[at] == n) noted.word[at >> 6] |= std::uint64_t{1} << (at & 63);
  }
#endif
  return noted;
}

PreparedProfile::PreparedProfile(const UserProfile& profile)
    : answers(profile), keeps_bytes_apart(AnswersKeepBytesApart(profile)) {}

int RewriteMacroLine(String255& line, const PreparedProfile& prepared,
                     const NotedPositions& noted) {
  const Gates gates = GatesOf(line, noted, prepared.keeps_bytes_apart);
  if (gates.open == 0) return 0;
  const UserProfile& profile = prepared.answers;
  const auto open = [&](Gate gate) { return (gates.open & Bit(gate)) != 0; };
  MarkedLine marked(line);

  int filled = 0;
  if (open(kForename))
    filled += ReplacePlaceholder(marked, "FORENAME", 8, profile.FirstName, gates.Where(kForename));
  if (open(kSurname))
    filled += ReplacePlaceholder(marked, "SURN", 4, profile.LastName, gates.Where(kSurname));
  if (open(kPhone))
    filled += ReplaceZeros(marked, "0000000000|", 0, 10, profile.Phone, gates.Where(kPhone));
  if (open(kDashedPhone))
    filled += ReplaceDashed(marked, "000-000-0000", {{0, 1, 3}, {4, 4, 3}, {8, 7, 4}},
                            profile.Phone, gates.Where(kDashedPhone));
  if (open(kBirthDate))
    filled += ReplaceZeros(marked, "000000|", 0, 6, profile.BirthDate, gates.Where(kBirthDate));
  if (open(kDashedBirthDate))
    filled += ReplaceDashed(marked, "00-00-00", {{0, 1, 2}, {3, 3, 2}, {6, 5, 2}},
                            profile.BirthDate, gates.Where(kDashedBirthDate));
  if (open(kExtension))
    filled +=
        ReplaceZeros(marked, "~0000", 1, 4, Piece(profile.Phone, 7, 4), gates.Where(kExtension));
  if (open(kUpload))
    filled += ReplacePlaceholder(marked, "C:\\", 9, profile.UploadPath, gates.Where(kUpload));
  if (open(kCapture))
    filled += ReplacePlaceholder(marked, "c:\\", 9, profile.CapturePath, gates.Where(kCapture));
  if (open(kCity))
    filled += ReplacePlaceholder(marked, "CITY", 4, profile.City, gates.Where(kCity));
  if (open(kState))
    filled += ReplacePlaceholder(marked, "STATE", 5, profile.State, gates.Where(kState));
  if (open(kGraphics) && marked.FindOwnFrom("(Graphics Prompt)", gates.Where(kGraphics)) > 0)
    SetGraphicsAnswers(marked, profile.Graphics);
  return filled;
}

}  // namespace zymro::macfix
