/*
 * Tidies single answers in place, counting characters from 1, so a position of 0 means not found.
 */
#include "macfix/profile.h"

namespace zymro::macfix {

void CompletePath(String255& path, Text suffix, Text default_path) {
  if (path.length() == 1) path = path + suffix;
  // "D" has already become "D:\ZYMRO\" above and ends in a backslash, so it passes unchanged.
  if (path.length() > 2 && path.at(path.length()) != '\\') path = path + "\\";
  if (path.empty()) path = default_path;
}

void NormaliseGraphics(String255& graphics) {
  if (graphics.empty()) graphics = "N";
  if (graphics.length() > 1) graphics = Slice(graphics, 1, 1);
  if (graphics == "Y" || graphics == "y") {
    graphics = "Y";
  } else {
    graphics = "N";
  }
}

void RemoveFirstComma(String255& city) {
  const int comma = Find(",", city);
  if (comma > 0) Remove(city, comma, 1);
}

}  // namespace zymro::macfix
