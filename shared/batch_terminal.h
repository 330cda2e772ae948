// The console without a terminal, for batch runs (--batch, or no controlling
// terminal at all): nothing is drawn, and typed lines come from standard
// input, one line an answer, as the keyboard would deliver them.
#pragma once

#include "shared/cp437.h"
#include "shared/key_decoder.h"
#include "shared/screen.h"

namespace zymro {

// Turns the bytes of an answer line into the keys that typing it would give.
// A line of well-formed UTF-8 gives the code page 437 byte of each character
// (a character without one gives nothing, as at the keyboard); any other line
// is taken byte for byte as code page 437 text. DEL and BS are Backspace;
// every other control byte gives nothing.
//
// The reading is decided by the whole line, however long, so the keys come
// only once the line has ended. Until then the line is folded, under both
// readings, into what the line editor would keep of it (kLineEditorLimit
// characters, less those erased): the keys given are those, and the editor
// ends with the same answer as if it had been typed every key.
class LineKeys {
 public:
  // Takes the next piece of a line; first_piece starts a new line, and
  // more_follows tells that the piece ends inside the line, perhaps within
  // a character. The bytes are used at once.
  void Take(const unsigned char* bytes, int length, bool first_piece, bool more_follows);
  // The next key of a line that has ended, or kNoKeyYet when there is none.
  int Next();

 private:
  // What the line editor keeps of the keys typed.
  struct Kept {
    unsigned char keys[kLineEditorLimit] = {};
    int length = 0;
    void Type(int key);
  };

  Kept as_utf8_;
  Kept as_bytes_;
  Utf8Check check_;
  KeyDecoder decoder_;
  bool ended_ = false;  // the line has ended: its keys are ready
  bool utf8_ = false;   // ... and it was read as UTF-8
  int next_ = 0;
};

class BatchTerminal : public Terminal {
 public:
  explicit BatchTerminal(int input_fd = 0) : fd_(input_fd) {}

  void Present(Screen& screen) override;
  // The next key of the current line of standard input; the line's end is
  // Enter. When the input ends, a last unterminated line is entered, and
  // after it comes kInputEnded; a failed read gives kInputEnded at once.
  int ReadKey() override;
  bool TakeBreak() override { return false; }
  void DiscardTypeAhead() override {}
  InputEnd EndOfInput() const override;

 private:
  int NextByte();  // -1 at the end of the input or when a read fails
  void ReadLine();

  int fd_;
  bool ended_ = false;  // no key comes again
  int error_ = 0;       // the errno of the read that failed, 0 for the end
  unsigned char buffer_[512] = {};
  int next_ = 0;
  int end_ = 0;
  // The line being read, a piece at a time.
  unsigned char line_[4096] = {};
  LineKeys keys_;
  bool mid_line_ = false;       // the line goes on beyond line_
  bool enter_pending_ = false;  // the line's end comes after its keys
};

}  // namespace zymro
