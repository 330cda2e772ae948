// The keys that typing a line of text gives, for the terminals that take
// their answers as whole lines (the batch and the line terminal).
#pragma once

#include "base/cp437.h"
#include "terminal/key_decoder.h"
#include "terminal/terminal.h"

namespace zymro {

// Turns the bytes of an answer line into the keys that typing it would give.
// A line of well-formed UTF-8 gives the code page 437 byte of each character
// (a character without one gives nothing, as at the keyboard); any other line
// is taken byte for byte as code page 437 text. When the terminal's set is one
// of one byte a character (base/charset.h), every line is read in that set,
// each byte the character the set has at it, as it is typed at the keyboard.
// DEL and BS are Backspace; every other control byte gives nothing.
//
// The reading is decided by the whole line, however long, so the keys come
// only once the line has ended. Until then the line is folded, under both
// readings, into what the line editor would keep of it (kLineEditorLimit
// characters, less those erased): the keys given are those, and the editor
// ends with the same answer as if it had been typed every key.
class LineKeys {
 public:
  // Reads the lines in the set given, or without one in the terminal's.
  explicit LineKeys(const Charset* charset = nullptr)
      : charset_(charset), decoder_(charset, true) {}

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

  const Charset* charset_;
  Kept as_typed_;  // as the keyboard types it, in the terminal's set
  Kept as_bytes_;  // byte for byte
  Utf8Check check_;
  KeyDecoder decoder_;
  bool ended_ = false;  // the line has ended: its keys are ready
  bool typed_ = false;  // ... and it was read as typed
  int next_ = 0;
};

}  // namespace zymro
