// Text from outside the program (an argument, a name found on disk, an
// answer) repeated in a message, in a form that cannot act on the terminal
// that shows the message: a crafted name must not retitle the window, clear
// it or start a control sequence.
//
// Shown as it stands: printable ASCII, and the characters of the reader's
// character set that are no control codes. For a reader that takes UTF-8
// those are the well-formed UTF-8 characters from U+00A0 on; for any other
// (an 8-bit character set, or the C locale) the bytes from 160 on, and
// never a byte from 128 to 159, which such a terminal obeys as a C1 control
// even inside a UTF-8 character. Everything else is written as an escape:
//   \t \n \r                 tab, line feed, carriage return
//   \ooo                     any other byte below 32, and 127 (ESC is \033)
//   \xhh                     a byte from 128 that is not shown (0x9B is \x9b);
//                            a UTF-8 character that is not shown is escaped
//                            whole, never half of it raw
//   \\                       the backslash itself, so the form reads one way
// Nothing here allocates.
#pragma once

#include <cstdint>

#include "base/bounded_string.h"

namespace zymro {

// The most bytes the visible form of one byte takes ("\x9b", "\033").
constexpr int kVisibleByteWidth = 4;

// Writes the visible form of the bytes to out and returns its length, at most
// capacity. When the form does not fit, it ends before the first byte whose
// form would not fit whole. utf8: the reader takes UTF-8.
int VisibleForm(Text text, char* out, int capacity, bool utf8);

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
  // locale tells of (base/charset.h: UTF-8, or 8-bit for any other set and
  // for none told).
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
