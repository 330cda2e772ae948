// What the rewriting of a macro line means, worked out the plain way on
// std::string, for the rewriting tests and the rewrite fuzz target to compare
// the program's rewriting with. It shares no code with the program: the line
// is a string, each of its bytes carries a mark when a replacement put it in
// as a user's answer, and every edit is an erase or an insert on both.
// The programs never include it.
#pragma once

#include <string>

#include "macfix/rewrite.h"

namespace zymro::macfix::reference {

inline std::string AsString(const String255& text) {
  return std::string(reinterpret_cast<const char*>(text.data()),
                     static_cast<std::size_t>(text.length()));
}

// The position (from 1) of the leftmost occurrence of needle in text, or 0;
// an empty needle is found at 1 in any text but the empty one.
inline int Find(const std::string& needle, const std::string& text) {
  if (text.empty()) return 0;
  const std::size_t at = text.find(needle);
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

// count characters of text from position index on, as many as there are.
inline std::string Slice(const std::string& text, int index, int count) {
  if (index < 1) index = 1;
  if (count < 0 || static_cast<std::size_t>(index) > text.size()) return "";
  return text.substr(static_cast<std::size_t>(index) - 1, static_cast<std::size_t>(count));
}

constexpr char kOwn = '.';     // a byte of the line as read
constexpr char kAnswer = 'a';  // a byte of a user's answer put in by a replacement
constexpr std::size_t kMost = 255;

// The line and, byte for byte, where each byte came from.
struct Line {
  std::string text;
  std::string marks;  // kOwn or kAnswer for each byte of text

  // The leftmost occurrence of needle in the line's own text: the first
  // position where the needle stands with none of its bytes an answer's.
  int FindOwn(const std::string& needle) const {
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + 1)) {
      if (marks.compare(at, needle.size(), std::string(needle.size(), kOwn)) == 0)
        return static_cast<int>(at) + 1;
    }
    return 0;
  }

  // The characters at positions index to index + count - 1 that the line
  // has go; the rest close up.
  void Remove(int index, int count) {
    for (long position = static_cast<long>(index) + count - 1; position >= index; --position) {
      if (position >= 1 && position <= static_cast<long>(text.size())) {
        text.erase(static_cast<std::size_t>(position) - 1, 1);
        marks.erase(static_cast<std::size_t>(position) - 1, 1);
      }
    }
  }

  // The piece goes in before the character at index (in front for an index
  // of 1 or less, at the end for one past the end); whatever then stands
  // beyond the 255th character is lost.
  void InsertAt(const std::string& piece, int index, char mark) {
    std::size_t before = index <= 1 ? 0 : static_cast<std::size_t>(index) - 1;
    if (before > text.size()) before = text.size();
    text.insert(before, piece);
    marks.insert(before, std::string(piece.size(), mark));
    if (text.size() > kMost) {
      text.resize(kMost);
      marks.resize(kMost);
    }
  }

  // A user's answer in place of count characters at p.
  void PutAnswer(int p, int count, const std::string& answer) {
    Remove(p, count);
    InsertAt(answer, p, kAnswer);
  }

  // The graphics prompt's own edit: the letter at x becomes the given text,
  // which counts as the line's own.
  void SetLetter(int x, const std::string& letter) {
    Remove(x, 1);
    InsertAt(letter, x, kOwn);
  }
};

// The answer goes where the placeholder stands, in place of count
// characters from its first on (whatever they are).
inline void ReplaceAt(Line& line, const std::string& placeholder, int count,
                      const std::string& answer) {
  const int p = line.FindOwn(placeholder);
  if (p > 0) line.PutAnswer(p, count, answer);
}

// A placeholder written with dashes: each piece of the answer over the zeros
// it stands for, at offsets taken from the placeholder's first position.
struct Piece {
  int offset;  // in the line, from the placeholder's first position
  int from;    // in the answer
  int count;
};
inline void ReplaceInPieces(Line& line, const std::string& placeholder, const Piece (&pieces)[3],
                            const std::string& answer) {
  const int p = line.FindOwn(placeholder);
  if (p == 0) return;
  for (const Piece& piece : pieces)
    line.PutAnswer(p + piece.offset, piece.count, Slice(answer, piece.from, piece.count));
}

// The answer letters of the "{send" commands on a graphics prompt line; the
// letter of a command at p stands at p + 6. p carries over from step to step.
inline void SetGraphicsLetters(Line& line, const std::string& graphics) {
  int p = line.FindOwn("{send N");
  if (p == 0) p = line.FindOwn("{send n");
  if (graphics == "N") {
    p = line.FindOwn("{send Y|");
    if (p == 0) p = line.FindOwn("{send y|");
    if (const int q = line.FindOwn("{send |"); q > 0) {
      line.InsertAt("N", q + 6, kOwn);
      p = 0;
    }
    if (p == 0) p = line.FindOwn("{send Y");
    if (p > 0) line.SetLetter(p + 6, "N");
  }
  if (graphics == "Y") {
    if (const int q = line.FindOwn("{send |"); q > 0) {
      line.InsertAt("Y", q + 6, kOwn);
      p = 0;
    }
  }
  if (p > 0) line.SetLetter(p + 6, graphics);
  if (const int q = line.FindOwn("{send M"); q > 0 && graphics == "Y") line.SetLetter(q + 6, "C");
}

// The rewritten line: every placeholder at its first occurrence in the
// line's own text, in this order, then the graphics letters.
inline std::string RewriteMacroLine(const std::string& line, const UserProfile& profile) {
  Line l{line.substr(0, kMost), std::string(line.size() < kMost ? line.size() : kMost, kOwn)};
  const std::string phone = AsString(profile.Phone);
  const std::string birth_date = AsString(profile.BirthDate);
  ReplaceAt(l, "FORENAME", 8, AsString(profile.FirstName));
  ReplaceAt(l, "SURN", 4, AsString(profile.LastName));
  ReplaceAt(l, "0000000000|", 10, phone);  // the bar stays
  ReplaceInPieces(l, "000-000-0000", {{0, 1, 3}, {4, 4, 3}, {8, 7, 4}}, phone);
  ReplaceAt(l, "000000|", 6, birth_date);
  ReplaceInPieces(l, "00-00-00", {{0, 1, 2}, {3, 3, 2}, {6, 5, 2}}, birth_date);
  if (const int p = l.FindOwn("~0000"); p > 0) l.PutAnswer(p + 1, 4, Slice(phone, 7, 4));
  ReplaceAt(l, "C:\\", 9, AsString(profile.UploadPath));
  ReplaceAt(l, "c:\\", 9, AsString(profile.CapturePath));
  ReplaceAt(l, "CITY", 4, AsString(profile.City));
  ReplaceAt(l, "STATE", 5, AsString(profile.State));
  if (l.FindOwn("(Graphics Prompt)") > 0) SetGraphicsLetters(l, AsString(profile.Graphics));
  return l.text;
}

}  // namespace zymro::macfix::reference
