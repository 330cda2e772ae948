/*
 * Fills the in-memory directory: LoadLine places lines by number and leaves TotalLines to its
 * caller, while AppendLine continues from that count.
 */
#include "fonfix/directory_table.h"

namespace zymro::fonfix {

std::uint64_t ByteSet(Text text) {
  std::uint64_t set = std::uint64_t{1} << 63;
  // The remainder is 0 to 62, so no byte reaches bit 63.
  for (int i = 1; i <= text.length(); ++i) set |= std::uint64_t{1} << (text.at(i) % 63);
  return set;
}

void ClearDirectory(Directory& directory) {
  directory.TotalLines = 0;
  directory.NameCount = 0;
  directory.HeaderWritten = false;
}

void LoadLine(Directory& directory, int number, Text line) {
  directory.DirectoryTable[number - 1] = line;
  if (!IsEntry(line)) return;
  NameEntry& entry = directory.NameIndex[directory.NameCount];
  entry.Line = static_cast<std::int16_t>(number);
  entry.Name = NameOf(line);
  // Taken from the stored name, which may be cut short, not from the line.
  directory.NameBytes[directory.NameCount] = ByteSet(entry.Name);
  ++directory.NameCount;
}

bool AppendLine(Directory& directory, Text line) {
  if (directory.TotalLines >= kTableLines) return false;
  ++directory.TotalLines;
  directory.DirectoryTable[directory.TotalLines - 1] = line;
  return true;
}

}  // namespace zymro::fonfix
