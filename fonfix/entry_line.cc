/*
 * Finds names and fields by searching for braces and cutting by position, and puts a carried field
 * into a distributed line. Find gives 1-based positions with 0 for absent, and the arithmetic here
 * rests on that. Nothing is kept between calls.
 */
#include "fonfix/entry_line.h"

namespace zymro::fonfix {
namespace {

// The user's field stands this many characters after the name's "}", and
// is this wide in a distributed entry.
constexpr int kSlotOffset = 4;
constexpr int kSlotWidth = 10;

}  // namespace

bool IsEntry(Text line) { return Find("{", line) > 0; }

EntryName NameOf(Text line) {
  const int close = Find("}", line);
  const int open = Find("{", line);
  return EntryName(Slice(line, open + 1, close - open - 1));
}

UserField FieldOf(Text line) {
  const int close = Find("}", line);
  const String255 tail = Slice(line, close + 1, line.length() - close + 1);
  UserField field;
  int tail_close = 0;
  if (const int tail_open = Find("{", tail); tail_open > 0) {
    tail_close = Find("}", tail);
    field.carried = Slice(tail, tail_open + 1, tail_close - tail_open - 1);
  }
  // Zero covers both a tail without "{" and one whose "{" has no "}".
  if (tail_close == 0)
    field.verdict = Verdict::kNoField;
  else if (tail.length() - kSlotWidth < tail_close)
    field.verdict = Verdict::kShortTail;
  else
    field.verdict = Verdict::kCarried;
  return field;
}

void WriteFieldIntoSlot(DirectoryLine& line, Text carried) {
  const int slot = Find("}", line) + kSlotOffset;
  Remove(line, slot, kSlotWidth);
  String255 written = Text("{") + carried + Text("}");
  // "abc" gets 10 - 2 - 3 = 5 spaces; nine characters get none and lengthen the line by one.
  if (carried.length() < kSlotWidth - 2) written.Append(RepeatChar(kSlotWidth - 2 - carried.length(), ' '));
  InsertAt(written, line, Find("}", line) + kSlotOffset);
}

}  // namespace zymro::fonfix
