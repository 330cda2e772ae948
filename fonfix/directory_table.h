// The merged phone directory in memory: the table of its lines, in output
// order, and the index of the distributed entries' names. Plain data and
// the operations on it; no file, screen or end of a run.
#pragma once

#include <cstdint>

#include "base/bounded_string.h"
#include "fonfix/entry_line.h"

namespace zymro::fonfix {

// How many lines the table holds, and how many entries the index: one for
// each distributed line at most.
constexpr int kTableLines = 300;
constexpr int kIndexEntries = kTableLines;

// One distributed entry: its name and the table line it came from.
struct NameEntry {
  EntryName Name;
  std::int16_t Line = 0;
};

struct Directory {
  // Line k at DirectoryTable[k - 1], lines 1 to TotalLines in use.
  DirectoryLine DirectoryTable[kTableLines];
  int TotalLines = 0;
  // The distributed entries in file order, entry i at NameIndex[i - 1].
  NameEntry NameIndex[kIndexEntries];
  int NameCount = 0;
  // For entry i, the set of the bytes its name holds (see ByteSet): a name
  // whose set lacks a byte of another name cannot contain that name.
  std::uint64_t NameBytes[kIndexEntries] = {};
  // The framed header over the user's unmatched entries is in the table.
  bool HeaderWritten = false;
};

// The set of the bytes the text holds: bit b % 63 for byte b, and bit 63
// always, so that no set, not even an empty text's, is 0.
std::uint64_t ByteSet(Text text);

// Empties the table and the index.
void ClearDirectory(Directory& directory);

// Puts a distributed line at table line number (1 to kTableLines) and, when
// it is an entry, adds its name to the index. Every entry is a line of its
// own, so the index never holds more entries than the table holds lines.
void LoadLine(Directory& directory, int number, Text line);

// Adds a line after the last one in use; false, with nothing added, when the
// table is already full.
[[nodiscard]] bool AppendLine(Directory& directory, Text line);

}  // namespace zymro::fonfix
