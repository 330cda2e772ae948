// The profile the questionnaire leaves for the sample answers
// (tests/support/sample_answers.h), for the tests and fuzz targets of the
// rewriting, which start from a profile rather than from typed answers.
#pragma once

#include "macfix/profile.h"
#include "tests/support/sample_answers.h"

namespace zymro::testing {

inline macfix::UserProfile SampleProfile() {
  macfix::UserProfile profile;
  profile.FirstName = SampleAnswerOf("FirstName").kept;
  profile.LastName = SampleAnswerOf("LastName").kept;
  profile.City = SampleAnswerOf("City").kept;
  profile.State = SampleAnswerOf("State").kept;
  profile.UploadPath = SampleAnswerOf("UploadPath").kept;
  profile.CapturePath = SampleAnswerOf("CapturePath").kept;
  profile.Phone = SampleAnswerOf("Phone").kept;
  profile.BirthDate = SampleAnswerOf("BirthDate").kept;
  profile.Graphics = SampleAnswerOf("Graphics").kept;
  return profile;
}

}  // namespace zymro::testing
