// The keys that typing a line of text gives, for the terminals that take
// their answers as whole lines (the batch and the line terminal).
#pragma once

#include "base/cp437.h"
#include "terminal/key_decoder.h"
#include "terminal/terminal.h"

namespace zymro {

// Turns the bytes of an answer line into the keys that typing it would give.
// UTF-8 and the terminal's set are read a character at a time, as the
// keyboard types them (terminal/key_decoder.h): each character gives its code
// page 437 byte, or nothing where code page 437 lacks it, and a letter and
// its combining marks give the character they compose to. Byte for byte,
// each byte from 32 is its code page 437 character. DEL and BS are
// Backspace; every other control byte gives nothing.
//
// The reading is decided by the whole line, however long, so the keys come
// only once the line has ended. Until then the line is folded, under each
// reading, into what the line editor would keep of it (kLineEditorLimit
// characters, less those erased): the keys given are those, and the editor
// ends with the same answer as if it had been typed every key.
class LineKeys {
 public:
  // How a line is read.
  enum class Reading {
    // As the terminal types it: in the terminal's set, where that is not
    // UTF-8, every line; else as UTF-8, as the screen reads the keys, bytes
    // that are not UTF-8 dropped (line mode).
    kAsTyped,
    // As a script writes it, whatever the locale: a line of well-formed UTF-8
    // as UTF-8, any other as the terminal's set types it (byte for byte as
    // code page 437 text where the set is UTF-8 or not told) (batch answers).
    kUtf8First,
  };

  // Reads the lines in the set given, or without one in the terminal's.
  explicit LineKeys(const Charset* charset = nullptr, Reading reading = Reading::kAsTyped);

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

  // Types the byte with the decoder into the kept keys.
  static void Feed(KeyDecoder& decoder, unsigned char byte, Kept& kept);

  const Charset* charset_;
  Reading reading_;
  Kept as_utf8_;   // as a UTF-8 keyboard types it
  Kept as_set_;    // as a keyboard in the terminal's set types it, where that is not UTF-8
  Kept as_bytes_;  // byte for byte
  Utf8Check check_;
  KeyDecoder utf8_decoder_;
  KeyDecoder set_decoder_;
  bool ended_ = false;  // the line has ended: its keys are ready
  enum class Read { kBytes, kUtf8, kSet };
  Read read_ = Read::kBytes;  // ... and how it was read
  int next_ = 0;
};

}  // namespace zymro
