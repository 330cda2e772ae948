// The directory in memory: loading ZYMRO1.FON into the table and its name
// index, appending lines, and writing the table to ZYMROUP.FON.
#include "fonfix/fonfix.h"
#include "shared/checked_file.h"

namespace zymro::fonfix {
namespace {

constexpr std::uint16_t kSegment = 0x1C3E;
constexpr CallSite kCountAtEnd{kSegment, 0x0131};
constexpr CallSite kCountSkip{kSegment, 0x014B};
constexpr CallSite kCountTooLong{kSegment, 0x0158};
constexpr CallSite kReopenUpdated{kSegment, 0x0176};
constexpr CallSite kLoadAtEnd{kSegment, 0x019E};
constexpr CallSite kLoadRead{kSegment, 0x01B8};
constexpr CallSite kLoadSkip{kSegment, 0x01CF};
constexpr CallSite kLoadTooLong{kSegment, 0x01E4};
constexpr CallSite kAppendTooLong{kSegment, 0x0245};
constexpr CallSite kWriteLine{kSegment, 0x0281};
constexpr CallSite kWriteEndLine{kSegment, 0x0298};
constexpr CallSite kCloseMerged{kSegment, 0x02C3};

}  // namespace

void EndWithFullTable(Text file, Text cause, CallSite site) {
  NoteFailure(file, cause);
  EndWithRunTimeError(kTableFull, site);
}

void LoadUpdatedDirectory(FonfixState& state) {
  Console& console = state.console;
  DrawTitleScreen(state);
  state.UpdatedLineCount = 0;
  state.NameCount = 0;
  ShowReadingNotice(state);

  // The table holds 300 lines; a longer file ends the run as soon as its
  // 301st line is seen, before anything is loaded or written.
  state.UpdatedLineCount = static_cast<int>(
      CheckedCountLines(state.UpdatedDirectory, kTableLines, kCountAtEnd, kCountSkip));
  if (!CheckedAtEnd(state.UpdatedDirectory, kCountAtEnd))
    EndWithFullTable("ZYMRO1.FON", "more than 300 lines", kCountTooLong);
  StartMeter(state.LoadingBar, state.UpdatedLineCount);
  CheckFile(OpenForReading(state.UpdatedDirectory, "ZYMRO1.FON"), kReopenUpdated);
  state.TotalLines = state.UpdatedLineCount;
  state.UpdatedLineCount = 0;
  EraseReadingNotice(state);

  while (!CheckedAtEnd(state.UpdatedDirectory, kLoadAtEnd)) {
    CheckedReadLine(state.UpdatedDirectory, state.CurrentLine, kLoadRead, kLoadSkip);
    // The file may have grown since it was counted; the table still holds
    // only 300 lines.
    if (state.UpdatedLineCount == kTableLines)
      EndWithFullTable("ZYMRO1.FON", "more than 300 lines", kLoadTooLong);
    ++state.UpdatedLineCount;
    state.DirectoryTable[state.UpdatedLineCount - 1] = state.CurrentLine;
    // Every entry is a line of its own, so the index never holds more
    // entries than the table holds lines.
    if (Find("{", state.CurrentLine) > 0) {
      NameEntry& entry = state.NameIndex[state.NameCount];
      ++state.NameCount;
      entry.Line = static_cast<std::int16_t>(state.UpdatedLineCount);
      int close = Find("}", state.CurrentLine);
      int open = Find("{", state.CurrentLine);
      entry.Name = Slice(state.CurrentLine, open + 1, close - open - 1);
    }
    AdvanceMeter(console, state.LoadingBar);
  }
  FinishMeter(console, state.LoadingBar);
}

void AppendLine(FonfixState& state, Text line) {
  if (state.TotalLines >= kTableLines)
    EndWithFullTable("ZYMROUP.FON", "more than 300 lines with the unmatched entries of ZYMRO.FON",
                     kAppendTooLong);
  ++state.TotalLines;
  state.DirectoryTable[state.TotalLines - 1] = line;
}

void WriteMergedDirectory(FonfixState& state) {
  Console& console = state.console;
  DrawWritingHeading(state);
  StartMeter(state.WritingBar, state.TotalLines);
  console.SetTextColor(kWritingBar.cell_colour);
  for (int k = 1; k <= state.TotalLines; ++k) {
    CheckedWriteLine(state.MergedDirectory, state.DirectoryTable[k - 1], kWriteLine,
                     kWriteEndLine);
    AdvanceMeter(console, state.WritingBar);
  }
  FinishMeter(console, state.WritingBar);
  CheckFile(CloseFile(state.MergedDirectory), kCloseMerged);
}

}  // namespace zymro::fonfix
