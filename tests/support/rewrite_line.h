// The rewriting of one macro line from the profile alone, for the tests and
// fuzz targets that rewrite a line at a time: the pass prepares the profile
// once and knows the line's scanned positions from its block.
#pragma once

#include "macfix/rewrite.h"

namespace zymro::macfix {

inline int RewriteMacroLine(String255& line, const UserProfile& profile) {
  return RewriteMacroLine(line, PreparedProfile(profile), ScannedPositionsIn(line));
}

}  // namespace zymro::macfix
