// Turns the bytes a UTF-8 terminal sends for key presses into keys.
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
//        ESC [ M b x y                        X10 mouse report: nothing
//        ESC [ [ x                            Linux console function keys
//   SS3  ESC O params final                   keys (ESC O 5 P, ESC O 1;5P)
//   DCS, OSC, APC, PM, SOS                    ESC P, ESC ], ESC _, ESC ^, ESC X
//                                             up to ST (ESC \) or BEL: nothing
//   ESC before any of these (the Meta key sent as a prefix) is part of it.
// A lone ESC is Esc only once the reader has waited briefly and no further
// byte came: the reader then calls Timeout(). Two lone ESC are two Esc keys.
// The erase key is 127, 8, and the terminal's own erase character; each gives
// Backspace (8).
#pragma once

namespace zymro {

constexpr int kKeyWithoutCode = -1;
constexpr int kNoKeyYet = -2;

class KeyDecoder {
 public:
  // The terminal's erase character (c_cc[VERASE]); 0 for none.
  void SetEraseByte(unsigned char byte);

  // Takes one byte; returns a key, or kNoKeyYet while a sequence is open or
  // the bytes so far give nothing. A byte can end one key and make another:
  // the second is then kept for Queued().
  int Feed(unsigned char byte);
  // No byte came within the wait: an open ESC is the Esc key (two open ESC
  // are two: the second for Queued()), anything else open is an Alt
  // combination or is dropped.
  int Timeout();
  // The key kept back by the last Feed or Timeout, or kNoKeyYet; clears it.
  int Queued() {
    int key = queued_;
    queued_ = kNoKeyYet;
    return key;
  }
  // A sequence is open and the reader should wait briefly for its rest.
  bool Pending() const { return state_ != State::kGround; }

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
  };
  int FeedGround(unsigned char byte);
  int FeedEscape(unsigned char byte);
  // Two results from one byte: the first is returned, the second queued.
  int Both(int first, int second);

  State state_ = State::kGround;
  bool meta_ = false;          // an ESC came before the ESC of this sequence
  bool after_escape_ = false;  // the UTF-8 character follows an ESC (Alt)
  bool sequence_started_ = false;  // at least one byte after "ESC [" or "ESC O"
  bool no_key_ = false;        // the CSI is a report, not a key
  int parameter_ = 0;          // the CSI's parameter digits as a number
  bool plain_parameter_ = true;  // nothing but digits in the parameters
  int mouse_left_ = 0;
  int utf8_needed_ = 0;
  char32_t utf8_value_ = 0;
  unsigned char erase_ = 0;
  int queued_ = kNoKeyYet;
};

}  // namespace zymro
