// A batch answer longer than any buffer: the case folders hold the batch
// answers that fit a file of a few lines.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {

const char kMacro[] =
    "FORENAME|SURN|CITY|STATE\r\n"
    "dial 000-000-0000 born 00-00-00\r\n";

// A line is judged UTF-8 or not on the whole of it, however long: this one
// is UTF-8 for its first 4,096 bytes and not at its end, so it is taken byte
// for byte, and its erasures leave the bytes typed first.
TEST(BatchAnswers, ALongLineIsJudgedOnTheWholeOfIt) {
  ScratchDir dir;
  dir.Write("ZYMRO.MAC", kMacro);
  SessionOptions options;
  options.stdin_from_terminal = false;
  options.stdin_bytes =
      SampleAnswers()
          .Set("FirstName", "Jos\xc3\xa9" + std::string(4200, 'a') + std::string(121, '\x7f') + "\xe9")
          .Set("City", "Oslo")
          .Batch();
  PtySession s(dir.path(), {ProgramPath("macfix"), "--batch"}, options);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.exit_code(), 0) << s.Stderr();
  const std::string out = dir.Read("ZYMROUP.MAC");
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), std::string("Jos\xc3\xa9\xe9|") + SampleAnswerOf("LastName").kept +
                                                  "|Oslo|" + SampleAnswerOf("State").kept + "\r\n");
}

}  // namespace
}  // namespace zymro::testing
