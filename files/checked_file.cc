#include "files/checked_file.h"

#include "files/open_inputs.h"

namespace zymro {

void CheckFile(int error, CallSite site) {
  // Tested first because kOutputLost is not 0 either and would otherwise be reported as a numbered
  // run-time error.
  if (error == kOutputLost) EndWithReason(1);
  if (error != 0) EndWithRunTimeError(error, site);
}

void CheckedOpenForReading(TextFile& file, Text name, CallSite site) {
  CheckFile(OpenForReading(file, name), site);
}

void CheckedCreateForWriting(TextFile& file, Text name, CallSite site) {
  CheckFile(CreateForWriting(file, name), site);
}

void CheckedClose(TextFile& file, CallSite site) { CheckFile(CloseFile(file), site); }

void NoteWhatTheOpenInputsRead() {
  // Each input kept is owned by its TextFile (text_file.cc).
  ForEachOpenInput(
      [](const void* owner) { NoteWhatWasRead(*static_cast<const TextFile*>(owner)); });
}

bool CheckedAtEnd(TextFile& file, CallSite site) {
  bool at_end = false;
  CheckFile(AtEndOfFile(file, at_end), site);
  return at_end;
}

std::int64_t CheckedCountLines(TextFile& file, std::int64_t limit, CallSite line_start,
                               CallSite within_line, int capacity) {
  std::int64_t lines = 0;
  bool within = false;
  int error = CountLines(file, limit, lines, within, capacity);
  CheckFile(error, within ? within_line : line_start);
  return lines;
}

std::int64_t CheckedCountAndReopen(TextFile& file, Text name, std::int64_t limit,
                                   CallSite line_start, CallSite rest, CallSite reopen,
                                   int capacity) {
  const std::int64_t lines = CheckedCountLines(file, limit, line_start, rest, capacity);
  // Short of the limit the count stopped at the end, which needs no test.
  if (lines == limit && limit < INT64_MAX && !CheckedAtEnd(file, line_start)) return limit + 1;
  // The pass tallies what its lines hold itself; the count's tallies were
  // for a run that ends within the count, and closing the file for the
  // reopen would warn of them too.
  file.lf_in_line = false;
  file.line_ended_at_cr = false;
  file.lines_cut = 0;
  file.bytes_dropped = 0;
  CheckedOpenForReading(file, name, reopen);
  // The pass that follows should read as many; CloseFile warns when not.
  file.lines_counted = lines;
  return lines;
}

int CheckedReadLine(TextFile& file, unsigned char* dest, int capacity, CallSite bytes_site,
                    CallSite rest_site) {
  int length = 0;
  bool in_rest = false;
  int error = ReadLine(file, dest, capacity, length, in_rest);
  CheckFile(error, in_rest ? rest_site : bytes_site);
  return length;
}

void CheckedWriteLine(TextFile& file, Text text, CallSite text_site, CallSite line_end_site) {
  bool in_line_end = false;
  int error = WriteLine(file, text, in_line_end);
  CheckFile(error, in_line_end ? line_end_site : text_site);
}

}  // namespace zymro
