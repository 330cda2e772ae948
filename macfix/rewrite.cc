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
// Most lines of a macro file hold no placeholder at all. One pass over the
// line notes which of the bytes that the placeholders and the graphics
// prompt begin with (and a few they hold) it has; a line with none of the
// first bytes is left as it is, and each replacement runs only when its
// placeholder's noted bytes are all there.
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
    for (int at = p; at < p + count; ++at)
      if (inserted_[at - 1]) return true;
    return false;
  }
  bool Holds(Text needle) const { return FindOwn(needle) > 0; }

  // Removes the bytes at index to index + count - 1 that lie in the line.
  void RemoveAt(int index, int count) {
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
    const int length = line_.length();
    const int at = index < 1 ? 1 : (index > length + 1 ? length + 1 : index);
    zymro::InsertAt(piece, line_, index);
    // Until the first marked piece the mask is all clear, and is neither
    // kept nor moved.
    if (!marked_) {
      if (!mark) return;
      std::memset(inserted_, 0, sizeof inserted_);
      marked_ = true;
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
    if (!marked_) {
      std::memset(inserted_, 0, sizeof inserted_);
      marked_ = true;
    }
    unsigned char* chars = line_.mutable_data() + (p - 1);
    for (int k = 0; k < value.length(); ++k) {
      chars[k] = value.data()[k];
      inserted_[p - 1 + k] = true;
    }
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
    const int at = p - 1;
    const auto tail = static_cast<std::size_t>(length - at - count);
    std::memmove(chars + at + n, chars + at + count, tail);
    if (n > 0) std::memcpy(chars + at, value.data(), static_cast<std::size_t>(n));
    line_.SetLength(length - count + n);
    if (!marked_) {
      std::memset(inserted_, 0, sizeof inserted_);
      marked_ = true;
    }
    std::memmove(inserted_ + at + n, inserted_ + at + count, tail);
    std::memset(inserted_ + at, 1, static_cast<std::size_t>(n));
  }

 private:
  String255& line_;
  // Whether a marked piece went in; inserted_ is in use only from then on.
  bool marked_ = false;
  bool inserted_[String255::kCapacity];
};

// The noted bytes: those that the placeholders and the graphics prompt begin
// with, and a few they hold, one bit each.
enum NotedByte : unsigned {
  kCapitalF = 1u << 0,  // FORENAME
  kCapitalS = 1u << 1,  // SURN, STATE
  kZero = 1u << 2,      // the phone and birth date placeholders
  kTilde = 1u << 3,     // ~0000
  kCapitalC = 1u << 4,  // C:\ for the upload directory, CITY
  kSmallC = 1u << 5,    // c:\ for the capture directory
  kParenthesis = 1u << 6,  // (Graphics Prompt)
  // Two bytes from inside placeholders that many lines lack.
  kColon = 1u << 7,     // the directories
  kCapitalT = 1u << 8,  // CITY, STATE
};
constexpr unsigned char kNotedBytes[] = {'F', 'S', '0', '~', 'C', 'c', '(', ':', 'T'};
constexpr int kNotedByteCount = sizeof kNotedBytes;

// Which of these bytes the text holds. A placeholder only matches the
// line's own bytes, and the placeholder replacements only take bytes out of the
// line's own text (what they put in is marked), so what the line holds before
// the first replacement bounds what every later one and the prompt test can
// find.
unsigned NotedBytesIn(Text text) {
  const unsigned char* bytes = text.data();
  const int length = text.length();
  unsigned found = 0;
#if defined(__SSE2__)
  if (length >= 16) {
    // Sixteen bytes at a time, the last block ending at the line's end
    // (overlapping the one before it when the length is no multiple of 16).
    const __m128i zero = _mm_setzero_si128();
    __m128i f = zero;
    __m128i s = zero;
    __m128i z = zero;
    __m128i t = zero;
    __m128i cc = zero;
    __m128i sc = zero;
    __m128i pa = zero;
    __m128i co = zero;
    __m128i ct = zero;
    for (int at = 0;; at += 16) {
      if (at > length - 16) at = length - 16;
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
      f = _mm_or_si128(f, _mm_cmpeq_epi8(b, _mm_set1_epi8('F')));
      s = _mm_or_si128(s, _mm_cmpeq_epi8(b, _mm_set1_epi8('S')));
      z = _mm_or_si128(z, _mm_cmpeq_epi8(b, _mm_set1_epi8('0')));
      t = _mm_or_si128(t, _mm_cmpeq_epi8(b, _mm_set1_epi8('~')));
      cc = _mm_or_si128(cc, _mm_cmpeq_epi8(b, _mm_set1_epi8('C')));
      sc = _mm_or_si128(sc, _mm_cmpeq_epi8(b, _mm_set1_epi8('c')));
      pa = _mm_or_si128(pa, _mm_cmpeq_epi8(b, _mm_set1_epi8('(')));
      co = _mm_or_si128(co, _mm_cmpeq_epi8(b, _mm_set1_epi8(':')));
      ct = _mm_or_si128(ct, _mm_cmpeq_epi8(b, _mm_set1_epi8('T')));
      if (at == length - 16) break;
    }
    // None of the first bytes: no placeholder and no prompt.
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_or_si128(f, s), _mm_or_si128(z, t)),
                                     _mm_or_si128(_mm_or_si128(cc, sc), pa));
    if (_mm_movemask_epi8(any) == 0) return 0;
    if (_mm_movemask_epi8(f)) found |= kCapitalF;
    if (_mm_movemask_epi8(s)) found |= kCapitalS;
    if (_mm_movemask_epi8(z)) found |= kZero;
    if (_mm_movemask_epi8(t)) found |= kTilde;
    if (_mm_movemask_epi8(cc)) found |= kCapitalC;
    if (_mm_movemask_epi8(sc)) found |= kSmallC;
    if (_mm_movemask_epi8(pa)) found |= kParenthesis;
    if (_mm_movemask_epi8(co)) found |= kColon;
    if (_mm_movemask_epi8(ct)) found |= kCapitalT;
    return found;
  }
#endif
  for (int i = 0; i < length; ++i)
    for (int k = 0; k < kNotedByteCount; ++k)
      if (bytes[i] == kNotedBytes[k]) found |= 1u << k;
  return found;
}

// Whether all the bytes of `wanted` are present.
bool Has(unsigned present, unsigned wanted) { return (present & wanted) == wanted; }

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
bool ReplacePlaceholder(MarkedLine& line, Text placeholder, int count, Text value) {
  const int p = line.FindOwn(placeholder);
  if (p > 0) line.Replace(p, count, value);
  return p > 0;
}

// Phone, birth date and extension: the placeholder carries a marker (a bar
// after the zeros, a tilde before them) that stays; only the zeros give way
// to the value.
bool ReplaceZeros(MarkedLine& line, Text placeholder, int zeros_offset, int zeros,
                  Text value) {
  const int p = line.FindOwn(placeholder);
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
bool ReplaceDashed(MarkedLine& line, Text placeholder, const DashedPiece (&pieces)[3],
                   Text value) {
  const int p = line.FindOwn(placeholder);
  if (p == 0) return false;
  // A value with all the digits fills the zeros and leaves the dashes.
  const DashedPiece& last = pieces[2];
  if (value.length() == last.value_index + last.count - 1) {
    for (const DashedPiece& piece : pieces)
      line.Overwrite(p + piece.line_offset, Piece(value, piece.value_index, piece.count));
    return true;
  }
  for (const DashedPiece& piece : pieces) {
    line.Replace(p + piece.line_offset, piece.count,
                 Piece(value, piece.value_index, piece.count));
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
void SetGraphicsAnswers(MarkedLine& line, const String255& graphics) {
  const bool wanted = graphics == "Y";
  int p = line.FindOwn("{send N");
  if (p == 0) p = line.FindOwn("{send n");

  if (graphics == "N") {
    p = line.FindOwn("{send Y|");
    if (p == 0) p = line.FindOwn("{send y|");
    const int empty = line.FindOwn("{send |");
    if (empty > 0) {
      line.InsertAt("N", empty + 6, false);
      p = 0;
    }
    if (p == 0) p = line.FindOwn("{send Y");
    if (p > 0) SetLetter(line, p + 6, "N");
  }

  if (wanted) {
    const int empty = line.FindOwn("{send |");
    if (empty > 0) {
      line.InsertAt("Y", empty + 6, false);
      p = 0;
    }
  }

  if (p > 0) SetLetter(line, p + 6, graphics);

  const int menu = line.FindOwn("{send M");
  if (menu > 0 && wanted) SetLetter(line, menu + 6, "C");
}

}  // namespace

int RewriteMacroLine(String255& line, const UserProfile& profile) {
  const unsigned present = NotedBytesIn(line);
  if (present == 0) return 0;
  MarkedLine marked(line);

  int filled = 0;
  if (present & kCapitalF) filled += ReplacePlaceholder(marked, "FORENAME", 8, profile.FirstName);
  if (present & kCapitalS) filled += ReplacePlaceholder(marked, "SURN", 4, profile.LastName);
  if (present & kZero) {
    filled += ReplaceZeros(marked, "0000000000|", 0, 10, profile.Phone);
    filled += ReplaceDashed(marked, "000-000-0000", {{0, 1, 3}, {4, 4, 3}, {8, 7, 4}},
                            profile.Phone);
    filled += ReplaceZeros(marked, "000000|", 0, 6, profile.BirthDate);
    filled += ReplaceDashed(marked, "00-00-00", {{0, 1, 2}, {3, 3, 2}, {6, 5, 2}},
                            profile.BirthDate);
  }
  if (present & kTilde) filled += ReplaceZeros(marked, "~0000", 1, 4, Piece(profile.Phone, 7, 4));
  if (Has(present, kCapitalC | kColon))
    filled += ReplacePlaceholder(marked, "C:\\", 9, profile.UploadPath);
  if (Has(present, kSmallC | kColon))
    filled += ReplacePlaceholder(marked, "c:\\", 9, profile.CapturePath);
  if (Has(present, kCapitalC | kCapitalT))
    filled += ReplacePlaceholder(marked, "CITY", 4, profile.City);
  if (Has(present, kCapitalS | kCapitalT))
    filled += ReplacePlaceholder(marked, "STATE", 5, profile.State);
  if ((present & kParenthesis) && marked.Holds("(Graphics Prompt)"))
    SetGraphicsAnswers(marked, profile.Graphics);
  return filled;
}

}  // namespace zymro::macfix
