// The console on a terminal that cannot place the cursor (TERM unset, empty
// or "dumb"): nothing is drawn and no escape sequence is sent. The text the
// program writes before it asks for an answer goes to the terminal as plain
// lines (code page 437 in the terminal's set, base/charset.h), and the answer
// is read as a line in the terminal's own line editing, with echo; the line's
// characters then reach the program as the keys typing them would give. Text written after the
// last answer (the title screen, the progress bars) is never shown.
//
// A line ends at CR, at LF or at a CR LF pair (a paste with DOS line ends):
// an LF that comes right after a CR ends no line of its own. The keys the
// line editing let through as escape sequences (arrows, function keys, Alt
// combinations, reports) are read as the screen reads them and taken out
// whole (LineSequenceFilter).
#pragma once

#include <termios.h>

#include "terminal/key_decoder.h"
#include "terminal/line_keys.h"
#include "terminal/terminal.h"

namespace zymro {

// Takes out of the bytes of a line every key sequence in them, read as the
// screen reads it (key_decoder.h): one that gives a character (the keypad in
// application mode) or erases (kitty's erase key) leaves that byte, ASCII or
// 8 (BS); any other is dropped whole. The other bytes are left as they are,
// for LineKeys to read.
class LineSequenceFilter {
 public:
  explicit LineSequenceFilter(const Charset* charset = nullptr) : charset_(charset), decoder_(charset) {}
  // The bytes held over from one piece to the next at most.
  static constexpr int kHeldMax = 8;
  // Filters the next piece of a line into out (length + kHeldMax bytes at
  // least) and returns the length written; line_ends: the line ends with
  // it, so a sequence still open is dropped and a character's bytes are
  // written as they came.
  int Filter(const unsigned char* bytes, int length, bool line_ends, unsigned char* out);
  // A sequence filtered since the last look was Ctrl-C in an extended form
  // (key_decoder.h), the break key.
  bool TakeBreakKey() {
    const bool was = break_key_;
    break_key_ = false;
    return was;
  }

 private:
  const Charset* charset_;
  KeyDecoder decoder_;
  // The bytes of a character (or of what may begin a sequence, as C2 may
  // begin U+009B) not yet written back.
  unsigned char held_[kHeldMax] = {};
  int held_length_ = 0;
  bool sequence_ = false;  // a sequence began since the last byte written
  bool break_key_ = false;
};

// What line mode makes of the reads of the terminal's line editing (held in
// MakeLineSettings, which hands a line ended by Enter's CR over with LF and
// one ended by LF with CR): a line ends at CR, at LF, or at a CR LF pair, so
// an LF right after a CR is dropped; the line's key sequences are taken out
// (LineSequenceFilter), and its keys given as LineKeys reads them, then
// Enter (13).
class LineReading {
 public:
  // What the terminal's echo of a read needs: nothing, or its "^M" (the
  // echo of an LF) wiped, after a line's end with a fresh row begun.
  enum class Echo { kAsIs, kWipe, kWipeToNewRow };

  // Takes what one read gave: a line with its end, or a piece of one (the
  // bytes are changed). Returns what the echo needs; taken is false when the
  // read was the LF of a CR LF pair alone.
  Echo Take(unsigned char* bytes, int length, bool& taken);
  // The end of input typed within a line: the line ends there.
  void EndWithinLine();
  // A line was begun and has not ended.
  bool WithinLine() const { return within_line_; }
  // The next key: those of an ended line, then Enter; kNoKeyYet when none.
  int Next();
  // What was taken held Ctrl-C in an extended form, the break key.
  bool TakeBreakKey() { return sequences_.TakeBreakKey(); }

 private:
  LineKeys keys_;
  LineSequenceFilter sequences_;
  static constexpr int kChunk = 512;  // the filter's work at a time
  unsigned char filtered_[kChunk + LineSequenceFilter::kHeldMax] = {};
  bool within_line_ = false;
  bool enter_pending_ = false;
  bool after_cr_ = false;  // the last line ended at CR: an LF now is its pair
};

class LineTerminal : public Terminal {
 public:
  void Present(const Screen& screen) override;
  int ReadKey() override;
  bool TakeBreak() override;
  void DiscardTypeAhead() override;

  // Opens the terminal (the controlling one unless told otherwise: a path,
  // or where it is null a descriptor open on it, as OpenControllingTerminal
  // takes them) and holds it in line editing with echo, Ctrl-C the
  // interrupt key (the break key). Returns 0, or the errno of the failure
  // with nothing left open or held.
  int Open(const char* path = "/dev/tty", int descriptor = -1);
  // Gives back the terminal's settings as the first read found them, on a
  // fresh row when a question's row was left open (the end of input typed at
  // a question). Every ending signal does the same.
  void Restore();

 private:
  void Collect(unsigned char byte);
  void EndLine();
  void Send();
  void ReadLine();
  void AskAgain();
  void WipeEcho(bool new_row);

  int fd_ = -1;
  bool held_ = false;  // the terminal is held in the line settings

  // The text written since the last answer: complete lines end in '\n'.
  unsigned char text_[4096] = {};
  unsigned char question_[512] = {};  // the question's row as last sent
  int question_length_ = 0;
  int text_length_ = 0;
  bool echoing_ = false;    // the console is echoing the keys of a line
  bool entered_ = false;    // ... up to the Enter just delivered

  unsigned char line_[4096] = {};
  LineReading reading_;
  bool ended_ = false;  // end of input was typed at the start of an answer
};

}  // namespace zymro
