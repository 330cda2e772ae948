// The keys that typing a line of text gives, for the terminals that take
// their answers as whole lines (the batch and the line terminal).
#pragma once

#include "terminal/key_decoder.h"

namespace zymro {

// Turns the bytes of an answer line into the keys that typing it would give.
// A line of well-formed UTF-8 gives the code page 437 byte of each character
// (a character without one gives nothing, as at the keyboard); any other line
// is taken byte for byte as code page 437 text. DEL and BS are Backspace;
// every other control byte gives nothing.
class LineKeys {
 public:
  // Takes the next piece of a line; the bytes must stay in place until used.
  // The first piece of a line decides how the whole line is read; more_follows
  // tells that the piece ends inside the line, perhaps within a character.
  void Take(const unsigned char* bytes, int length, bool first_piece, bool more_follows);
  // The next key of the piece, or kNoKeyYet when it is used up.
  int Next();

 private:
  const unsigned char* bytes_ = nullptr;
  int length_ = 0;
  int next_ = 0;
  bool utf8_ = true;
  KeyDecoder decoder_;
};

}  // namespace zymro
