// The control codes that the console, the key decoder and the text files act
// on, by name.
#pragma once

namespace zymro {

constexpr unsigned char kBell = 7;
constexpr unsigned char kBackspace = 8;
constexpr unsigned char kLF = 10;
constexpr unsigned char kCR = 13;
constexpr unsigned char kCan = 0x18;
constexpr unsigned char kSub = 0x1A;
constexpr unsigned char kEsc = 27;
constexpr unsigned char kDel = 127;

}  // namespace zymro
