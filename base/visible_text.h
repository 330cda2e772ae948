// Text from outside the program (an argument, a name found on disk, an
// answer) repeated in a message, in a form that cannot act on the terminal
// that shows the message: a crafted name must not retitle the window, clear
// it or start a control sequence.
//
// Shown as it stands: printable ASCII, and the characters of the reader's
// character set that are no control codes. For a reader that takes UTF-8
// those are the well-formed UTF-8 characters from U+00A0 on, but for the
// controls that reorder the text shown after them (U+061C, U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069); for a set of one byte a character
// (ISO-8859-1, KOI8-R ...) each byte from 128 that is a character of the set
// and none of those controls; for any other (not told, or a set of several
// bytes a character) the bytes from 160 on, and never a byte from 128 to
// 159, which such a terminal may obey as a C1 control even inside a UTF-8
// character. Everything else is written as an escape:
//   \t \n \r                 tab, line feed, carriage return
//   \ooo                     any other byte below 32, and 127 (ESC is \033)
//   \uhhhh                   a control that reorders the text, to a UTF-8
//                            reader (U+202E is \u202e)
//   \xhh                     a byte from 128 that is not shown (0x9B is \x9b);
//                            a UTF-8 character that is not shown is escaped
//                            whole, never half of it raw
//   \\                       the backslash itself, so the form reads one way
// Nothing here allocates.
#pragma once

#include <cstdint>

#include "base/bounded_string.h"

namespace zymro {

class Charset;

// The most bytes the visible form of one byte takes ("\x9b", "\033").
constexpr int kVisibleByteWidth = 4;

// Writes the visible form of the bytes to out and returns its length, at most
// capacity. When the form does not fit, it ends before the first byte whose
// form would not fit whole, for a reader of the set given.
int VisibleForm(Text text, char* out, int capacity, const Charset& reader);

// The decimal digits of a number with its thousands grouped ("1,353"),
// written to out (at least kGroupedDigitsCapacity bytes); returns their
// count.
constexpr int kGroupedDigitsCapacity = 32;
int GroupedDigits(std::int64_t number, char* out);

// One line for standard error, built in place: the program's own words as
// they stand, outside text in its visible form, counts with thousands
// separators. What does not fit is cut; the line's end always fits.
class MessageLine {
 public:
  static constexpr int kCapacity = 2200;

  // The program's own words, written as they stand.
  MessageLine& Own(Text text);
  // Text from outside the program, in its visible form for the reader the
  // locale tells of (base/charset.h).
  MessageLine& Outside(Text text);
  // A count: 312, 1,353, 1,000,000.
  MessageLine& Count(std::int64_t number);

  // Writes the line and a line feed; returns 0 or the errno of the failed
  // write.
  int WriteTo(int fd);

  Text text() const { return Text(reinterpret_cast<const unsigned char*>(bytes_), length_); }

 private:
  char bytes_[kCapacity + 1];  // and the line feed
  int length_ = 0;
};

}  // namespace zymro
