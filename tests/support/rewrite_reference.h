// The rewriting of a macro line done the plain way: every replacement searches the
// whole line with memchr and memcmp. The rewriting tests and the rewrite fuzz
// target compare the program's rewriting with it on generated lines; the
// programs never include it.
#pragma once

#include <cstring>

#include "macfix/rewrite.h"

namespace zymro::macfix::reference {
namespace {

// The leftmost occurrence of needle in text, or 0: the plain search, one
// memchr for each candidate start.
int PlainFind(Text needle, Text text) {
  if (text.empty()) return 0;
  if (needle.empty()) return 1;
  if (needle.length() > text.length()) return 0;
  const unsigned char* start = text.data();
  const unsigned char* last = start + (text.length() - needle.length());
  for (const unsigned char* p = start; p <= last;) {
    const void* hit = std::memchr(p, needle.at(1), static_cast<std::size_t>(last - p + 1));
    if (hit == nullptr) return 0;
    p = static_cast<const unsigned char*>(hit);
    if (std::memcmp(p, needle.data(), static_cast<std::size_t>(needle.length())) == 0)
      return static_cast<int>(p - start) + 1;
    ++p;
  }
  return 0;
}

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
    for (int from = 1; from <= line_.length();) {
      const int found = PlainFind(needle, Text(line_.data() + from - 1, line_.length() - from + 1));
      if (found == 0) return 0;
      const int p = from + found - 1;
      if (!CoversInserted(p, needle.length())) return p;
      from = p + 1;
    }
    return 0;
  }
  bool CoversInserted(int p, int count) const {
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

  // Replaces count bytes at p by a user's answer.
  void Replace(int p, int count, Text value) {
    RemoveAt(p, count);
    InsertAt(value, p, true);
  }

 private:
  String255& line_;
  bool inserted_[String255::kCapacity] = {};
};

// Names, directories, city and state: the first free occurrence of the placeholder is
// replaced; for the directories `count` bytes go whatever they are.
void ReplacePlaceholder(MarkedLine& line, Text placeholder, int count, Text value) {
  const int p = line.FindOwn(placeholder);
  if (p > 0) line.Replace(p, count, value);
}

// Phone, birth date and extension: the placeholder carries a marker (a bar after the zeros,
// a tilde before them) that stays; only the zeros give way to the value.
void ReplaceZeros(MarkedLine& line, Text placeholder, int zeros_offset, int zeros,
                  Text value) {
  const int p = line.FindOwn(placeholder);
  if (p > 0) line.Replace(p + zeros_offset, zeros, value);
}

// Dashed phone and birth date: a dashed placeholder gets the value in three pieces, each
// over the zeros that it covers, leaving the dashes in place.
struct DashedPiece {
  int line_offset;  // from the placeholder's first position
  int value_index;  // first character of the value that goes there
  int count;
};
void ReplaceDashed(MarkedLine& line, Text placeholder, const DashedPiece (&pieces)[3],
                   Text value) {
  const int p = line.FindOwn(placeholder);
  if (p == 0) return;
  for (const DashedPiece& piece : pieces) {
    line.Replace(p + piece.line_offset, piece.count,
                 Slice(value, piece.value_index, piece.count));
  }
}

// Sets the answer letter at x: the graphics prompt's own edits are not marked,
// so that its later steps see them as the line's text.
void SetLetter(MarkedLine& line, int x, Text letter) {
  line.RemoveAt(x, 1);
  line.InsertAt(letter, x, false);
}

// The graphics prompt: the answer letters of the "{send" commands of a graphics prompt
// line. The letter of a command at p stands at p + 6, after "{send ". The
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

void RewriteMacroLine(String255& line, const UserProfile& profile) {
  MarkedLine marked(line);

  ReplacePlaceholder(marked, "FORENAME", 8, profile.FirstName);
  ReplacePlaceholder(marked, "SURN", 4, profile.LastName);
  ReplaceZeros(marked, "0000000000|", 0, 10, profile.Phone);
  ReplaceDashed(marked, "000-000-0000", {{0, 1, 3}, {4, 4, 3}, {8, 7, 4}}, profile.Phone);
  ReplaceZeros(marked, "000000|", 0, 6, profile.BirthDate);
  ReplaceDashed(marked, "00-00-00", {{0, 1, 2}, {3, 3, 2}, {6, 5, 2}}, profile.BirthDate);
  ReplaceZeros(marked, "~0000", 1, 4, Slice(profile.Phone, 7, 4));
  ReplacePlaceholder(marked, "C:\\", 9, profile.UploadPath);
  ReplacePlaceholder(marked, "c:\\", 9, profile.CapturePath);
  ReplacePlaceholder(marked, "CITY", 4, profile.City);
  ReplacePlaceholder(marked, "STATE", 5, profile.State);
  if (marked.Holds("(Graphics Prompt)")) SetGraphicsAnswers(marked, profile.Graphics);
}

}  // namespace
}  // namespace zymro::macfix::reference
