// Files changed under a run: an output removed, renamed or replaced while
// macfix waits at a prompt is reported as lost (exit 1), and an input that
// the rewriting pass finds replaced since it was counted is named after the
// run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/e2e/fifo_helpers.h"
#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {


struct Change {
  const char* label;
  void (*apply)(const ScratchDir& dir);
  bool renamed;
};

class OutputChanged : public ::testing::TestWithParam<Change> {};

TEST_P(OutputChanged, TheRunSaysTheOutputIsLost) {
  const Change& change = GetParam();
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", "FORENAME SURN\r\n");
  PtySession s(dir.path(), {ProgramPath("macfix")});
  ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
  change.apply(dir);
  s.Type(kTypedAnswers);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 1) << change.label;
  EXPECT_EQ(s.Stdout(), "") << change.label;
  EXPECT_EQ(s.Stderr(), "macfix: ZYMROUP.MAC: removed or renamed during the run; the output is lost\n")
      << change.label;
  EXPECT_TRUE(s.SettingsRestored()) << change.label;
  EXPECT_EQ(dir.Read("ZYMRO.MAC"), "FORENAME SURN\r\n");
  if (change.renamed) {
    EXPECT_EQ(dir.Read("ZYMROUP.OLD"), "Jo Marsh\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, OutputChanged,
    ::testing::Values(
        Change{"removed", [](const ScratchDir& d) { ::unlink(d.File("ZYMROUP.MAC").c_str()); }, false},
        Change{"renamed",
               [](const ScratchDir& d) {
                 std::rename(d.File("ZYMROUP.MAC").c_str(), d.File("ZYMROUP.OLD").c_str());
               },
               true},
        Change{"replaced",
               [](const ScratchDir& d) {
                 ::unlink(d.File("ZYMROUP.MAC").c_str());
                 d.Write("ZYMROUP.MAC", "another file\r\n");
               },
               false}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(InputChanged, AReplacedInputIsNamedAfterTheRun) {
  ScratchDir dir;
  // The counting pass reads a FIFO whose writer stays open until the name
  // leads to another file; the rewriting pass then reads that one.
  ASSERT_EQ(::mkfifo(dir.File("ZYMRO.MAC").c_str(), 0644), 0);
  PtySession s(dir.path(), {ProgramPath("macfix")});
  int writer = OpenFifoWriter(dir.File("ZYMRO.MAC"));
  ASSERT_GE(writer, 0);
  const std::string counted = "FORENAME\r\nSURN\r\nCITY\r\n";
  ASSERT_EQ(::write(writer, counted.data(), counted.size()), static_cast<ssize_t>(counted.size()));
  ASSERT_TRUE(s.WaitForText("Enter Your First Name"));
  dir.Write("NEW.MAC", "CITY and SURN\r\n");
  ASSERT_EQ(std::rename(dir.File("NEW.MAC").c_str(), dir.File("ZYMRO.MAC").c_str()), 0);
  s.Type(kTypedAnswers);
  ASSERT_TRUE(s.WaitForText("Processing ZYMRO.MAC"));
  ::close(writer);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0);
  EXPECT_EQ(s.Stdout(), "");
  EXPECT_EQ(s.Stderr(),
            "macfix: ZYMRO.MAC: replaced during the run; the output was made from the new file\n");
  EXPECT_EQ(dir.Read("ZYMROUP.MAC"), "Eastbrook and Marsh\r\n");
  EXPECT_EQ(dir.Read("ZYMRO.MAC"), "CITY and SURN\r\n");
}

}  // namespace
}  // namespace zymro::testing
