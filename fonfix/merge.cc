// The merge of the user's directory ZYMRO.FON into the loaded table: each
// entry's field goes into every distributed entry whose name contains the
// entry's name, and entries that match nothing are appended under a header.
#include "fonfix/fonfix.h"
#include "shared/checked_file.h"

namespace zymro::fonfix {
namespace {

constexpr std::uint16_t kSegment = 0x1C3E;
constexpr CallSite kCountAtEnd{kSegment, 0x0312};
constexpr CallSite kCountSkip{kSegment, 0x032C};
constexpr CallSite kReopenOld{kSegment, 0x0355};
constexpr CallSite kMergeAtEnd{kSegment, 0x037D};
constexpr CallSite kMergeRead{kSegment, 0x0397};
constexpr CallSite kMergeSkip{kSegment, 0x03AE};

// The user's field stands this many characters after the name's "}", and
// is this wide in a distributed entry.
constexpr int kSlotOffset = 4;
constexpr int kSlotWidth = 10;

// The framed header over the appended entries: a blank line of 65 spaces,
// the 77-byte frame, and a blank line of 66 spaces.
void AppendHeader(FonfixState& state) {
  AppendLine(state, RepeatChar(65, ' '));
  BoundedString<77> frame;
  frame.Append(' ');
  frame.Append(218);
  frame.Append(RepeatChar(10, 196));
  frame.Append(180);
  frame.Append(" NUMBERS FROM ORGINAL ZYMRO.FON NOT IN UPDATED FILE ");
  frame.Append(195);
  frame.Append(RepeatChar(10, 196));
  frame.Append(191);
  AppendLine(state, frame);
  AppendLine(state, RepeatChar(66, ' '));
}

// Replaces the slot of a distributed entry line with the written field: "{",
// the carried field, "}" and spaces up to 10 characters. A line that ends
// within the slot loses what it has of it and gets the field at its end.
void WriteFieldIntoSlot(BoundedString<100>& line, Text carried) {
  const int slot = Find("}", line) + kSlotOffset;
  Remove(line, slot, kSlotWidth);
  String255 written = Text("{") + carried + Text("}");
  if (carried.length() < kSlotWidth - 2) written.Append(RepeatChar(kSlotWidth - 2 - carried.length(), ' '));
  InsertAt(written, line, Find("}", line) + kSlotOffset);
}

}  // namespace

void MergeEntry(FonfixState& state) {
  state.MatchStatus = "notfound";

  // The tail is everything after the line's first "}" (the whole line when
  // it has none); the carried field lies between the tail's first "{" and
  // its first "}". These depend on the user's line alone.
  const int close = Find("}", state.CurrentLine);
  const String255 tail = Slice(state.CurrentLine, close + 1, state.CurrentLine.length() - close + 1);
  String255 carried;
  int tail_close = 0;
  if (Find("{", tail) > 0) {
    const int tail_open = Find("{", tail);
    tail_close = Find("}", tail);
    carried = Slice(tail, tail_open + 1, tail_close - tail_open - 1);
  }
  // "$": no field to carry; "mac": fewer than 10 characters follow the
  // field's "}"; "*": the field is carried.
  BoundedString<3> verdict;
  if (tail_close == 0)
    verdict = "$";
  else if (tail.length() - kSlotWidth < tail_close)
    verdict = "mac";
  else
    verdict = "*";

  // An empty name would be found inside every distributed name and stamp
  // its field on the whole directory; such an entry matches nothing and is
  // kept below the header instead.
  if (!state.OldName.empty()) {
    for (int i = 1; i <= state.NameCount; ++i) {
      const NameEntry& entry = state.NameIndex[i - 1];
      if (Find(state.OldName, entry.Name) == 0) continue;
      state.MatchStatus = "found";
      if (verdict == "*") WriteFieldIntoSlot(state.DirectoryTable[entry.Line - 1], carried);
    }
  }

  if (state.MatchStatus == "notfound") {
    if (state.HeaderWritten == 0) AppendHeader(state);
    state.HeaderWritten = 1;
    AppendLine(state, state.CurrentLine);
  }
}

void MergeOldDirectory(FonfixState& state) {
  Console& console = state.console;
  DrawMergeHeading(state);

  state.OldLineCount = static_cast<int>(
      CheckedCountLines(state.OldDirectory, INT32_MAX, kCountAtEnd, kCountSkip));
  StartMeter(state.MergeBar, state.OldLineCount);
  CheckFile(OpenForReading(state.OldDirectory, "ZYMRO.FON"), kReopenOld);

  // Lines without "{" are no entries and do not reach the output.
  while (!CheckedAtEnd(state.OldDirectory, kMergeAtEnd)) {
    CheckedReadLine(state.OldDirectory, state.CurrentLine, kMergeRead, kMergeSkip);
    if (Find("{", state.CurrentLine) > 0) {
      const int close = Find("}", state.CurrentLine);
      const int open = Find("{", state.CurrentLine);
      state.OldName = Slice(state.CurrentLine, open + 1, close - open - 1);
      MergeEntry(state);
    }
    AdvanceMeter(console, state.MergeBar);
  }
  FinishMeter(console, state.MergeBar);
}

}  // namespace zymro::fonfix
