#include "macfix/macfix.h"

namespace zymro::macfix {

// The questionnaire is not asked yet: the profile stays empty.
void AskUserDetails(MacfixState&) {}

}  // namespace zymro::macfix
