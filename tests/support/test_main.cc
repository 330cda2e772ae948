// The main of every test program: GoogleTest's, with every test started from
// the state the process started in (ResetProcessState).
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

class ProcessStateReset : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { zymro::testing::ResetProcessState(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Taken now, before any test can move.
  zymro::testing::ResetProcessState();
  ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateReset);
  return RUN_ALL_TESTS();
}
