// The rewriting of one line on its own, for the tests: the scanned positions
// found in the line itself, as a pass that had not classified its block
// would find them.
#pragma once

#include "macfix/rewrite.h"

namespace zymro::macfix {

inline int RewriteMacroLine(String255& line, const UserProfile& profile) {
  return RewriteMacroLine(line, PreparedProfile(profile), ScannedPositionsIn(line));
}

}  // namespace zymro::macfix
