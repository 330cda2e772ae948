#include "fonfix/merge.h"

#include <cstdint>

#include "fonfix/entry_line.h"

namespace zymro::fonfix {
namespace {

// The framed header over the appended entries: a blank line of 65 spaces,
// the 77-byte frame, and a blank line of 66 spaces. False when the table
// filled up on the way. The frame's text is the distributed one, "ORGINAL"
// included: the merged file must match what its users know; do not mend it.
bool AppendHeader(Directory& directory) {
  BoundedString<77> frame;
  frame.Append(' ');
  frame.Append(218);
  frame.Append(RepeatChar(10, 196));
  frame.Append(180);
  frame.Append(" NUMBERS FROM ORGINAL ZYMRO.FON NOT IN UPDATED FILE ");
  frame.Append(195);
  frame.Append(RepeatChar(10, 196));
  frame.Append(191);
  return AppendLine(directory, RepeatChar(65, ' ')) && AppendLine(directory, frame) &&
         AppendLine(directory, RepeatChar(66, ' '));
}

// The first of sets[from] to sets[count - 1] that holds every bit of
// wanted, or count when none does; four sets at a time.
int NextHolding(const std::uint64_t* sets, int from, int count, std::uint64_t wanted) {
  int i = from;
  for (; i + 4 <= count; i += 4) {
    const bool any = ((sets[i] & wanted) == wanted) | ((sets[i + 1] & wanted) == wanted) |
                     ((sets[i + 2] & wanted) == wanted) | ((sets[i + 3] & wanted) == wanted);
    if (any) break;
  }
  for (; i < count; ++i)
    if ((sets[i] & wanted) == wanted) return i;
  return count;
}

}  // namespace

MergeOutcome MergeEntry(Text line, Text name, Directory& directory) {
  bool matched = false;
  const UserField field = FieldOf(line);

  if (!name.empty()) {
    // Most names are told apart by their bytes or their length alone,
    // before any search.
    const std::uint64_t wanted = ByteSet(name);
    const int length = name.length();
    const int count = directory.NameCount;
    for (int i = NextHolding(directory.NameBytes, 0, count, wanted); i < count;
         i = NextHolding(directory.NameBytes, i + 1, count, wanted)) {
      const NameEntry& entry = directory.NameIndex[i];
      if (entry.Name.length() < length || Find(name, entry.Name) == 0) continue;
      matched = true;
      if (field.verdict == Verdict::kCarried)
        WriteFieldIntoSlot(directory.DirectoryTable[entry.Line - 1], field.carried);
    }
  }
  if (matched)
    return field.verdict == Verdict::kCarried ? MergeOutcome::kCarried : MergeOutcome::kMatched;

  if (!directory.HeaderWritten && !AppendHeader(directory)) return MergeOutcome::kTableFull;
  directory.HeaderWritten = true;
  return AppendLine(directory, line) ? MergeOutcome::kAppended : MergeOutcome::kTableFull;
}

MergeOutcome MergeLine(Text line, Directory& directory) {
  if (!IsEntry(line)) return MergeOutcome::kNoEntry;
  return MergeEntry(line, NameOf(line), directory);
}

}  // namespace zymro::fonfix
