// The macro line rewriting: the rows of kPlaceholders (rewrite.h), tried in
// their order on every line, put the user's answers in place of the
// distributed placeholders and set the answer letters of the graphics
// prompt.
//
// A replacement never matches text that an earlier one put into the line: a
// user whose upload path begins with "c:\" or whose city holds "STATE" must
// not have that answer taken for a placeholder. The line is therefore worked
// on together with a mask that marks every byte inserted for a placeholder;
// every search skips an occurrence that overlaps a marked byte and takes the
// next one in the line's own text.
//
// Most lines of a macro file hold no placeholder at all. The scanned bytes
// (rewrite.h) mark where one may stand; a line without one is left as it is,
// and each row runs only when the scanned bytes show that it can find
// something.
#include "macfix/rewrite.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace zymro::macfix {
namespace {

// The pieces all the replacements of one line can put in.
constexpr int PieceCount() {
  int n = 0;
  for (const PlaceholderRow& row : kPlaceholders) n += row.piece_count;
  return n;
}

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
    if (value.length() > 0)
      std::memcpy(chars, value.data(), static_cast<std::size_t>(value.length()));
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
  // Each piece a replacement puts in is one edit; any other edit, or one
  // that cuts the line, ends the following.
  static constexpr int kMaxEdits = 16;
  static_assert(kMaxEdits >= PieceCount(), "the edits of every replacement of a line are followed");
  bool followed_ = true;
  int edit_count_ = 0;
  Edit edits_[kMaxEdits];
};

// ---- Which rows a line calls for ----------------------------------------------

static_assert(kPlaceholderCount <= 32, "a row is a bit of an unsigned");
static_assert(kScannedBytes.count <= ByteSet::kMostBytes, "the block scan looks for so many bytes");

constexpr int Length(const char* text) {
  int n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// Where a row's placeholder is looked for from a scanned byte: the byte
// stands at `anchor` in the placeholder, and the byte at `check` (next to
// it, and another) is compared first, so that a run of scanned bytes (the
// zeros) tries the placeholder at one of its ends only.
struct Lookout {
  int length;
  int anchor;
  int check;
};
constexpr Lookout LookoutOf(const PlaceholderRow& row) {
  const char* t = row.text;
  const int n = Length(t);
  for (int i = 0; i < n; ++i)
    if (static_cast<unsigned char>(t[i]) == row.scanned && i + 1 < n && t[i + 1] != t[i])
      return {n, i, i + 1};
  for (int i = 0; i < n; ++i)
    if (static_cast<unsigned char>(t[i]) == row.scanned && i > 0 && t[i - 1] != t[i])
      return {n, i, i - 1};
  for (int i = 0; i < n; ++i)
    if (static_cast<unsigned char>(t[i]) == row.scanned) return {n, i, i};
  return {n, -1, -1};
}
constexpr std::array<Lookout, kPlaceholderCount> Lookouts() {
  std::array<Lookout, kPlaceholderCount> lookouts{};
  for (int r = 0; r < kPlaceholderCount; ++r) lookouts[r] = LookoutOf(kPlaceholders[r]);
  return lookouts;
}
constexpr std::array<Lookout, kPlaceholderCount> kLookouts = Lookouts();

constexpr bool EveryRowHoldsItsByte() {
  return std::ranges::all_of(kLookouts, [](const Lookout& lookout) { return lookout.anchor >= 0; });
}
static_assert(EveryRowHoldsItsByte(), "a placeholder holds the byte the scan looks for");

// What is tried from a scanned byte, for each row whose byte it is: the
// byte at `check` bytes from it, then the whole placeholder from `anchor`
// bytes before it.
struct Try {
  const char* text;
  int row;
  int anchor;
  int length;
  int check;  // from the scanned byte: -1 or 1 (0 when it is the byte itself)
  unsigned char check_byte;
};
constexpr std::array<Try, kPlaceholderCount> Tries() {
  std::array<Try, kPlaceholderCount> tries{};
  int n = 0;
  for (int b = 0; b < 256; ++b) {
    for (int r = 0; r < kPlaceholderCount; ++r) {
      if (kPlaceholders[r].scanned != b) continue;
      const Lookout& l = kLookouts[static_cast<std::size_t>(r)];
      tries[static_cast<std::size_t>(n++)] = {
          kPlaceholders[r].text,
          r,
          l.anchor,
          l.length,
          l.check - l.anchor,
          static_cast<unsigned char>(kPlaceholders[r].text[l.check])};
    }
  }
  return tries;
}
constexpr std::array<Try, kPlaceholderCount> kTries = Tries();
// The rows whose scanned byte each byte is, one bit a row.
constexpr std::array<unsigned, 256> RowsOfBytes() {
  std::array<unsigned, 256> rows{};
  for (int r = 0; r < kPlaceholderCount; ++r) rows[kPlaceholders[r].scanned] |= 1u << r;
  return rows;
}
constexpr std::array<unsigned, 256> kRowsOfByte = RowsOfBytes();

// The graphics prompt's letters are set unmarked (as the line's own text),
// so no row may come after it.
constexpr bool PromptComesLast() {
  for (int r = 0; r + 1 < kPlaceholderCount; ++r)
    if (kPlaceholders[r].kind == PlaceholderKind::kGraphicsPrompt) return false;
  return true;
}
static_assert(PromptComesLast(), "the graphics prompt is the last row");

// The rows that may find something and, where known, where each row's
// placeholder first stands in the line (1-based).
struct RowsToTry {
  unsigned open = 0;
  unsigned located = 0;  // the rows whose first position is known; only theirs is set
  unsigned char first_at[kPlaceholderCount];

  void Locate(int row, int p) {
    const unsigned bit = 1u << row;
    if (!(located & bit) || p < first_at[row]) first_at[row] = static_cast<unsigned char>(p);
    open |= bit;
    located |= bit;
  }
  int FirstAt(int row) const { return (located >> row) & 1u ? first_at[row] : 0; }
};

// The count bytes of an answer from index on, as far as it has them, or all
// from there (kWholeAnswer): the same bytes as Slice, without copying them.
// index is 1 or more.
Text AnswerSlice(Text value, int index, int count) {
  if (index > value.length() || count <= 0) return Text();
  const int available = value.length() - index + 1;
  return Text(value.data() + index - 1, count < available ? count : available);
}

// Whether a later row can only find what the line held from the start. A
// placeholder is only matched in the line's own bytes (what the
// replacements put in is marked), and a piece put in keeps the bytes on
// either side of it apart; only an empty piece (an empty answer, or a part
// of one that is too short) can join bytes of the line into a placeholder
// that was not there.
bool AnswersKeepBytesApart(const UserProfile& profile) {
  for (const PlaceholderRow& row : kPlaceholders) {
    const Text answer = profile.*row.answer;
    for (int i = 0; i < row.piece_count; ++i) {
      const AnswerPiece& piece = row.pieces[i];
      if (AnswerSlice(answer, piece.from, piece.take).length() == 0) return false;
    }
  }
  return true;
}

// For each scanned byte (by its place in kScannedBytes) and each byte c,
// whether some try of it checks c after it (bit 0) or before it (bit 1), or
// (bit 2, in every entry) checks the scanned byte itself.
constexpr std::array<std::array<unsigned char, 256>, ByteSet::kMostBytes> NeighbourTables() {
  std::array<std::array<unsigned char, 256>, ByteSet::kMostBytes> tables{};
  for (const Try& t : kTries) {
    int slot = 0;
    while (kScannedBytes.bytes[slot] != kPlaceholders[t.row].scanned) ++slot;
    auto& table = tables[static_cast<std::size_t>(slot)];
    if (t.check > 0) table[t.check_byte] |= 1;
    if (t.check < 0) table[t.check_byte] |= 2;
    if (t.check == 0)
      for (unsigned char& entry : table) entry |= 4;
  }
  return tables;
}
constexpr auto kNeighbourTables = NeighbourTables();

// Try I from the scanned byte at q; made for each try, so that its offsets,
// its length and its text are constants.
template <std::size_t I>
inline void TryOne(RowsToTry& rows, const unsigned char* bytes, int length, int q) {
  constexpr Try t = kTries[I];
  const int check = q + t.check;
  const int at = q - t.anchor;
  if (check < 0 || check >= length || bytes[check] != t.check_byte || at < 0 ||
      at + t.length > length || std::memcmp(bytes + at, t.text, t.length) != 0)
    return;
  rows.Locate(t.row, at + 1);
}

// The tries of the scanned byte in place S, from its byte at q: first the
// bytes beside it, in its table, then each try whose byte it is.
template <std::size_t S, std::size_t... I>
inline void TrySlot(RowsToTry& rows, const unsigned char* bytes, int length, int q,
                    std::index_sequence<I...> /*each*/) {
  constexpr const std::array<unsigned char, 256>& table = kNeighbourTables[S];
  if (!(table[0] & 4) && !(q + 1 < length && (table[bytes[q + 1]] & 1)) &&
      !(q > 0 && (table[bytes[q - 1]] & 2)))
    return;
  ((kPlaceholders[kTries[I].row].scanned == kScannedBytes.bytes[S]
        ? TryOne<I>(rows, bytes, length, q)
        : void()),
   ...);
}

// The tries of the scanned byte b at q.
template <std::size_t... S>
inline void TryByte(RowsToTry& rows, const unsigned char* bytes, int length, int q, unsigned char b,
                    std::index_sequence<S...> /*each*/) {
  ((b == kScannedBytes.bytes[S]
        ? TrySlot<S>(rows, bytes, length, q, std::make_index_sequence<kPlaceholderCount>())
        : void()),
   ...);
}

// The rows that may find something, judged from the scanned bytes. When the
// answers keep bytes apart, a placeholder counts only where it stands in the
// line whole, and where it first stands is kept; otherwise every row whose
// byte the line holds counts, since a removal may still bring its
// placeholder together. Either way a row left out would have found nothing.
RowsToTry RowsFor(Text line, const ScannedPositions& scanned, bool exact) {
  const unsigned char* bytes = line.data();
  const int length = line.length();
  RowsToTry rows;
  const int words = (length + 63) / 64;  // the words that cover the line
  for (int w = 0; w < words; ++w) {
    for (std::uint64_t bits = scanned.word[w]; bits != 0; bits &= bits - 1) {
      const int q = w * 64 + __builtin_ctzll(bits);
      const unsigned char b = bytes[q];
      if (!exact) {
        rows.open |= kRowsOfByte[b];
        continue;
      }
      TryByte(rows, bytes, length, q, b,
              std::make_index_sequence<static_cast<std::size_t>(kScannedBytes.count)>());
    }
  }
  return rows;
}

// ---- The rows' work --------------------------------------------------------------

// A replacement: the first free occurrence of the placeholder gets its
// answer's pieces. When every piece brings as many bytes as it replaces,
// within the line, they go over the placeholder's bytes and nothing moves.
bool Replace(MarkedLine& line, const PlaceholderRow& row, int length, Text answer, int first_at) {
  const int p =
      line.FindOwnFrom(Text(reinterpret_cast<const unsigned char*>(row.text), length), first_at);
  if (p == 0) return false;
  Text slices[PlaceholderRow::kMostPieces];
  bool in_place = true;
  for (int i = 0; i < row.piece_count; ++i) {
    const AnswerPiece& piece = row.pieces[i];
    slices[i] = AnswerSlice(answer, piece.from, piece.take);
    in_place = in_place && slices[i].length() == piece.count &&
               p - 1 + piece.offset + piece.count <= line.length();
  }
  for (int i = 0; i < row.piece_count; ++i) {
    const AnswerPiece& piece = row.pieces[i];
    if (in_place)
      line.Overwrite(p + piece.offset, slices[i]);
    else
      line.Replace(p + piece.offset, piece.count, slices[i]);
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

Commands CommandsIn(const MarkedLine& line) {
  Commands commands;
  const unsigned char* bytes = line.data();
  const int length = line.length();
  const LineMask braces = LineMaskOf(bytes, length, '{');
  for (int w = 0; w < (length + 63) / 64; ++w) {  // the words that cover the line
    for (std::uint64_t bits = braces.word[w]; bits != 0; bits &= bits - 1) {
      const int q = w * 64 + __builtin_ctzll(bits);  // 0-based
      if (q + 6 <= length && std::memcmp(bytes + q + 1, "send ", 5) == 0 &&
          !line.CoversInserted(q + 1, 6))
        commands.at[commands.count++] = static_cast<unsigned char>(q + 1);
    }
  }
  return commands;
}

// FindOwn("{send " + letters) through the commands found; letters are one
// byte, or two when `second` is given. Made in place at each of its calls,
// where the letters are constants.
[[gnu::always_inline]] inline int FindCommand(const MarkedLine& line, const Commands& commands,
                                              unsigned char first, int second = -1) {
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

// yes and no: the answer is "Y", or "N" (judged once for the pass).
void SetGraphicsAnswers(MarkedLine& line, const String255& graphics, bool yes, bool no) {
  Commands commands = CommandsIn(line);
  if (commands.count == 0) return;
  const bool wanted = yes;
  int p = FindCommand(line, commands, 'N');
  if (p == 0) p = FindCommand(line, commands, 'n');

  if (no) {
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

PreparedProfile::PreparedProfile(const UserProfile& profile)
    : answers(profile),
      keeps_bytes_apart(AnswersKeepBytesApart(profile)),
      graphics_yes(profile.Graphics == "Y"),
      graphics_no(profile.Graphics == "N") {}

int RewriteMacroLine(String255& line, const PreparedProfile& prepared,
                     const ScannedPositions& scanned) {
  const RowsToTry rows = RowsFor(line, scanned, prepared.keeps_bytes_apart);
  if (rows.open == 0) return 0;
  const UserProfile& profile = prepared.answers;
  MarkedLine marked(line);
  int filled = 0;
  // The open rows in their order.
  for (unsigned each = rows.open; each != 0; each &= each - 1) {
    const int r = __builtin_ctz(each);
    const PlaceholderRow& row = kPlaceholders[r];
    const String255& answer = profile.*row.answer;
    if (row.kind == PlaceholderKind::kReplacement) {
      filled += Replace(marked, row, kLookouts[static_cast<std::size_t>(r)].length, answer,
                        rows.FirstAt(r));
    } else {
      const Text text(reinterpret_cast<const unsigned char*>(row.text),
                      kLookouts[static_cast<std::size_t>(r)].length);
      if (marked.FindOwnFrom(text, rows.FirstAt(r)) > 0)
        SetGraphicsAnswers(marked, answer, prepared.graphics_yes, prepared.graphics_no);
    }
  }
  return filled;
}

}  // namespace zymro::macfix
