// Turns the bytes a terminal sends for key presses into keys. The terminal
// speaks UTF-8, or a set of one byte a character (base/charset.h): there a
// byte from 128 is the character the set has at it.
//
// A key is a character code 0 to 255 (code page 437), or kKeyWithoutCode for
// keys that give none: arrows, function keys, Home, End, Insert, Delete, Page
// Up and Down, Alt combinations and characters code page 437 cannot show.
//
// The escape sequences are read the way a VT500-style parser reads them, and
// each is taken whole:
//   CSI  ESC [ params intermediates final     keys; focus reports (ESC [ I,
//                                             ESC [ O), SGR mouse (ESC [ < ..
//                                             M/m) and paste markers
//                                             (ESC [ 200 ~, ESC [ 201 ~) give
//                                             nothing; the pasted text between
//                                             the markers is typed
//        ESC [ digits $                       rxvt's shifted keys ("$" ends
//                                             them, as "~", "^" and "@" do)
//        ESC [ code ; mods u                  kitty's keys, and xterm's
//        ESC [ 27 ; mods ; code ~             modifyOtherKeys: Enter, Esc,
//                                             Tab and the erase key (127)
//                                             unmodified, Enter, Esc and
//                                             erase with Shift, and Ctrl
//                                             with a letter act as those
//                                             keys (Ctrl-C gives 3, the
//                                             break key); Caps and Num Lock
//                                             change nothing; kitty's
//                                             ":event" parts are read (a
//                                             release, 3, is none); any
//                                             other key is none
//        ESC [ M b x y                        X10 mouse report: nothing (a
//                                             byte below 32 ends it, and is
//                                             that key: SCO's F1 is ESC [ M)
//        ESC [ [ x                            Linux console function keys
//   SS3  ESC O digits-and-semicolons final    keys (ESC O 5 P, ESC O 1;5P);
//                                             the keypad in application mode
//                                             (ESC O p to y, M, j to o, X)
//                                             types 0 to 9, Enter, * + , - .
//                                             / and =
//   DCS, OSC, APC, PM, SOS                    ESC P, ESC ], ESC _, ESC ^, ESC X
//                                             (or 0x90, 0x9D, 0x9F, 0x9E,
//                                             0x98 as for 0x9B below) up to
//                                             ST (ESC \, 0x9C) or BEL: nothing;
//                                             a CR or LF ends one that never
//                                             ended, and is then the key it is
//   ESC before any of these (the Meta key sent as a prefix) is part of it.
//   0x9B and 0x8F are CSI and SS3 where the set gives them no character
//   (Charset::IsEightBitControl; in UTF-8 U+009B and U+008F, a raw byte
//   there being invalid UTF-8, dropped).
// A lone ESC is Esc only once the reader has waited briefly and no further
// byte came: the reader then calls Timeout(). Two lone ESC are two Esc keys.
//
// A terminal sends the bytes of one key together, but a slow link may spread
// them out; a person typing Esc and then a key leaves a pause between them.
// The reader says so by calling Paused() when the byte after an ESC did not
// come at once. After such a pause only the start of a key sequence goes on
// ("[", "O", or the ESC of a Meta prefix): any other byte makes the ESC the
// Esc key and is then taken as typed, so Esc and a letter are never read as
// an Alt combination. A keypad key (ESC O q) is taken after the pause when
// its final comes with the "O"; "O" and then "k" after a second pause are
// typed. A sequence begun after a pause that turns out not to be
// one a terminal sends for a key in the modes this program leaves it in, or
// a report the decoder knows (Esc, then O'Brien; or Oksana, whose "ESC O k"
// is well formed but no key's), gives back the keys as typed: Esc, "O", "'",
// and so on. Without a pause, ESC and a character are an Alt combination,
// and any well-formed sequence is one key. The reader also calls Paused()
// for a pause inside a sequence: one that began in one piece with its ESC
// ends where the byte after the pause cannot go on a key ("ESC [" and then
// "h" is Alt-[, ignored, and "h"), and a string's opener (ESC P, ESC ],
// ESC _, ESC ^, ESC X) that a pause follows was Alt with that character:
// the keys after it are typed.
//
// The erase key is 127, 8, and the terminal's own erase character; each gives
// Backspace (8).
//
// A combining mark right after the character it goes with is composed with
// it where code page 437 has the two as one character: "e" and U+0301 give
// "e", then Backspace and 130 (e acute), so that the line editor keeps the
// composed one. A mark that composes with nothing gives nothing.
#pragma once

#include "base/charset.h"

namespace zymro {

constexpr int kKeyWithoutCode = -1;
constexpr int kNoKeyYet = -2;

class KeyDecoder {
 public:
  // Reads the bytes in the set given, or without one in the terminal's
  // (TerminalCharset(), looked up as the bytes come). For text (the lines
  // of batch answers), 0x9B and 0x8F start no sequence: they are control
  // characters like the others, which give no key.
  explicit KeyDecoder(const Charset* charset = nullptr, bool text = false)
      : charset_(charset), text_(text) {}
  // The set the bytes are read in.
  const Charset& Set() const;

  // The terminal's erase character (c_cc[VERASE]); 0 for none.
  void SetEraseByte(unsigned char byte);

  // Takes one byte; returns a key, or kNoKeyYet while a sequence is open or
  // the bytes so far give nothing. One byte can give several keys: the first
  // is returned and the others are kept for Queued().
  int Feed(unsigned char byte);
  // The next byte comes after a pause: the reader waited a moment with a
  // sequence open before it came.
  void Paused();
  // No byte came within the wait: an open ESC is the Esc key (two open ESC
  // are two), a sequence begun after a pause gives its keys as typed, and
  // anything else open is an Alt combination or is dropped. Returns the
  // first key as Feed does.
  int Timeout();
  // The next key kept back by Feed or Timeout, in order, or kNoKeyYet.
  int Queued();
  // A sequence is open and the reader should wait briefly for its rest.
  bool Pending() const { return state_ != State::kGround; }
  // For a reader that keeps the bytes themselves (line mode): a key
  // sequence is open, or a character's bytes are.
  bool InSequence() const { return state_ != State::kGround && !InCharacter(); }
  bool InCharacter() const { return state_ == State::kUtf8 || state_ == State::kCharacter; }
  // The byte last fed was no part of the sequence or character open before
  // it: that was cut off, and the byte was taken afresh.
  bool TookAfresh() const { return took_afresh_; }

 private:
  enum class State {
    kGround,
    kEscape,       // after ESC
    kCsi,          // after ESC [
    kCsiBracket,   // after ESC [ [
    kMouse,        // after ESC [ M: three bytes follow
    kSs3,          // after ESC O
    kString,       // inside DCS, OSC, APC, PM or SOS
    kStringEscape, // ESC inside a string: ST when a backslash follows
    kUtf8,
    kCharacter,    // within a character of a set of several bytes a character
  };
  // The bytes of a sequence begun after a pause, kept to be given back as
  // typed: longer than any key sequence, so one that fills it is not a key.
  static constexpr int kHeldMax = 24;
  static constexpr int kQueueMax = kHeldMax + 4;

  void FeedGround(unsigned char byte);
  void FeedEscape(unsigned char byte, bool paused);
  void FeedCsi(unsigned char byte);
  void FeedSs3(unsigned char byte, bool paused);
  void EndCsi(unsigned char final_byte);
  void StartCsi();
  void StartSs3();
  bool StartEightBitControl(char32_t control);
  bool CsiIsSent(unsigned char final_byte) const;
  bool CsiGoesOn(unsigned char byte) const;
  bool Ss3GoesOn(unsigned char byte) const;
  bool EndsString(unsigned char byte) const;
  void StartEscape();
  // Keeps a byte of a sequence begun after a pause; false when it is too
  // long to be a key.
  bool Hold(unsigned char byte);
  // Gives back the held bytes of a sequence begun after a pause as the keys
  // typed, and takes the byte that broke it afresh.
  void GiveBack(unsigned char breaking_byte);
  void GiveBackHeld();
  void TakeAfresh(unsigned char byte);
  void Push(int key);
  void FeedCharacter(unsigned char byte);
  // Gives the key of a character typed, composed with the last one where it
  // is a mark that goes with it.
  void Type(char32_t character);

  const Charset* charset_;
  bool text_;
  State state_ = State::kGround;
  bool meta_ = false;          // an ESC came before the ESC of this sequence
  bool paused_ = false;        // the next byte comes after a pause
  bool after_pause_ = false;   // this sequence went on after a pause
  bool after_escape_ = false;  // the UTF-8 character follows an ESC (Alt)
  bool sequence_started_ = false;  // at least one byte after "ESC [" or "ESC O"
  bool string_started_ = false;    // at least one byte after a string's opener
  unsigned char string_last_ = 0;  // the string's byte before this one
  // The CSI's parameters as numbers: as many as a key sends, or fewer.
  static constexpr int kParametersMax = 3;
  bool no_key_ = false;        // the CSI is a report, not a key
  bool took_afresh_ = false;
  bool key_parameters_ = true;  // the CSI's parameters are those of a key or mouse report
  int parameters_[kParametersMax] = {};
  int parameter_count_ = 1;
  int sub_parameter_ = 0;      // the colon-separated part of the parameter being read
  bool colons_ = false;        // the parameters have colon-separated parts
  bool event_given_ = false;   // kitty's event type came with the modifiers
  int event_ = 0;
  bool plain_parameter_ = true;  // nothing but digits in the parameters
  int mouse_left_ = 0;
  CharacterReader reader_;
  int last_typed_ = -1;        // the last key given, when a character a mark may go with
  int utf8_needed_ = 0;
  char32_t utf8_value_ = 0;
  unsigned char erase_ = 0;
  unsigned char held_[kHeldMax] = {};
  int held_length_ = 0;
  int queue_[kQueueMax] = {};
  int queue_first_ = 0;
  int queue_length_ = 0;
};

}  // namespace zymro
