#include "macfix/macfix.h"

namespace zymro::macfix {

// No placeholder is replaced yet: every line is copied as it is.
void RewriteMacroLine(String255&, const UserProfile&) {}

}  // namespace zymro::macfix
