// Every file operation of both programs failed in turn, each kind of fault at
// each call, through a preloaded library that fails the Nth call; with the
// inputs named in another letter case, the calls of the search for them too.
// After each:
// the exit code is the number of the one report line, standard error gives
// the reason, the inputs are unchanged, the output holds no more than what a
// good run writes first, and the terminal is given back. Nothing is ever
// reported as success.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/harness/pty_session.h"

namespace zymro::testing {
namespace {

#ifdef ZYMRO_FAULT_LIB

struct Fault {
  const char* kind;
  int host_errno;
  std::set<int> numbers;  // what the report may say for it
  std::string cause;
};

std::vector<Fault> Faults() {
  return {
      {"open", ENOENT, {2, 3}, std::strerror(ENOENT)},      // a missing file or directory
      {"open", ENOTDIR, {3}, std::strerror(ENOTDIR)},       // a missing directory
      {"open", EACCES, {5}, std::strerror(EACCES)},         // access denied
      {"open", EMFILE, {4}, std::strerror(EMFILE)},         // too many open files
      {"open", EISDIR, {5}, std::strerror(EISDIR)},         // a directory in place of a file
      {"read", EIO, {161}, std::strerror(EIO)},
      {"write", EIO, {160}, std::strerror(EIO)},
      {"close", EIO, {160}, std::strerror(EIO)},
      {"write", ENOSPC, {101}, std::strerror(ENOSPC)},      // a full disk
      {"short", 0, {101}, std::strerror(ENOSPC)},           // a short write
      {"fstat", EIO, {160}, std::strerror(EIO)},
      {"lock", EAGAIN, {5}, "in use by another run"},       // the output locked
      {"stat", EIO, {160}, std::strerror(EIO)},             // the output's name checked
      {"truncate", EIO, {160}, std::strerror(EIO)},         // the output emptied
      {"truncate", EROFS, {150}, std::strerror(EROFS)},
      {"sync", EIO, {160}, std::strerror(EIO)},             // the output synced, as a write
      {"sync", ENOSPC, {101}, std::strerror(ENOSPC)},
  };
}

// The search for a name in another letter case. A directory that cannot be
// opened or read yields no other spelling, so the name is not found, and the
// reason says why it could not be looked for.
std::string NotListed(int host_errno) {
  return std::string("not found, and the folder cannot be listed to look for other letter cases: ") +
         std::strerror(host_errno);
}

std::vector<Fault> CaseSearchFaults() {
  return {
      {"diropen", EACCES, {2}, NotListed(EACCES)},
      {"diropen", EMFILE, {2}, NotListed(EMFILE)},
      {"getdents", EIO, {2}, NotListed(EIO)},
      {"open", EACCES, {5}, std::strerror(EACCES)},  // the exact name, or the one found
  };
}

struct Scenario {
  const char* label;
  const char* program;
  std::vector<std::pair<std::string, std::string>> inputs;  // as named on disk
  std::string output_name;
  std::vector<std::string> names;  // every file as the program names it in a reason
  std::string answers;             // typed once the first prompt shows
  std::vector<Fault> faults;
};

std::string MacroFile() {
  std::string text;
  for (int i = 1; i <= 12; ++i)
    text += "macro " + std::to_string(i) + " FORENAME SURN CITY 000-000-0000 padding text\r\n";
  return text;
}

std::string Directory(int entries, const char* prefix) {
  std::string text = "Directory heading\r\n";
  for (int i = 1; i <= entries; ++i)
    text += "{" + std::string(prefix) + std::to_string(i) + "}+++0000000000 some board name\r\n";
  return text;
}

const char kUserDirectory[] =
    "{Board 3}+++{12345}==========\r\n{Gone}+++{9}==========\r\n{Board 5}+++{777}==========\r\n";

std::vector<Scenario> Scenarios() {
  const std::vector<std::string> macfix_names = {"ZYMRO.MAC", "ZYMROUP.MAC"};
  const std::vector<std::string> fonfix_names = {"ZYMRO1.FON", "ZYMRO.FON", "ZYMROUP.FON"};
  return {
      {"macfix", "macfix", {{"ZYMRO.MAC", MacroFile()}}, "ZYMROUP.MAC", macfix_names,
       kTypedAnswers, Faults()},
      {"fonfix", "fonfix",
       {{"ZYMRO1.FON", Directory(8, "Board ")}, {"ZYMRO.FON", kUserDirectory}},
       "ZYMROUP.FON", fonfix_names, "", Faults()},
      {"macfix_lower_case", "macfix", {{"zymro.mac", MacroFile()}}, "ZYMROUP.MAC",
       macfix_names, kTypedAnswers, CaseSearchFaults()},
      {"fonfix_mixed_case", "fonfix",
       {{"zymro1.fon", Directory(8, "Board ")}, {"Zymro.Fon", kUserDirectory}},
       "ZYMROUP.FON", fonfix_names, "", CaseSearchFaults()},
  };
}

struct Outcome {
  bool injected;
  int exit_code;
  std::string out, err, output;
  bool output_exists;
  bool inputs_unchanged;
  bool settings_restored;
};

Outcome RunWithFault(const Scenario& scenario, const std::string& fault) {
  ScratchDir dir;
  for (const auto& [name, bytes] : scenario.inputs) dir.Write(name, bytes);
  SessionOptions options;
  options.environment = {"LD_PRELOAD=" ZYMRO_FAULT_LIB, "LD_LIBRARY_PATH=" ZYMRO_FAULT_LIB_DIR,
                         "ZYMRO_FAULT=" + fault, "ZYMRO_FAULT_LOG=" + dir.File("fault.log")};
  PtySession s(dir.path(), {ProgramPath(scenario.program)}, options);
  if (!scenario.answers.empty()) {
    s.WaitForText("Enter Your First Name", 3000);
    if (!s.exited()) s.Type(scenario.answers);
  }
  EXPECT_TRUE(s.WaitForExit()) << fault;
  Outcome o;
  o.injected = dir.Exists("fault.log");
  o.exit_code = s.exit_code();
  o.out = s.Stdout();
  o.err = s.Stderr();
  o.output_exists = dir.Exists(scenario.output_name);
  o.output = o.output_exists ? dir.Read(scenario.output_name) : "";
  o.inputs_unchanged = true;
  for (const auto& [name, bytes] : scenario.inputs)
    if (dir.Read(name) != bytes) o.inputs_unchanged = false;
  o.settings_restored = s.SettingsRestored();
  return o;
}

std::string GoodOutput(const Scenario& scenario) {
  Outcome good = RunWithFault(scenario, "none:0:0");
  EXPECT_EQ(good.exit_code, 0);
  EXPECT_FALSE(good.injected);
  return good.output;
}

void CheckFailedRun(const Scenario& scenario, const Fault& fault, const std::string& label,
                    const Outcome& o, const std::string& good_output) {
  static const std::regex kReport("Runtime error (\\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(o.out, match, kReport)) << label << ": " << o.out;
  int number = std::stoi(match[1]);
  EXPECT_EQ(o.exit_code, number) << label;
  EXPECT_NE(o.exit_code, 0) << label;
  EXPECT_TRUE(fault.numbers.count(number)) << label << ": " << number;
  std::string program = scenario.program;
  bool names_a_file = false;
  for (const std::string& name : scenario.names)
    if (o.err == program + ": " + name + ": " + fault.cause + "\n") names_a_file = true;
  EXPECT_TRUE(names_a_file) << label << ": " << o.err;
  EXPECT_TRUE(o.inputs_unchanged) << label;
  EXPECT_EQ(good_output.compare(0, o.output.size(), o.output), 0) << label << ": output is no prefix";
  EXPECT_TRUE(o.settings_restored) << label;
}

class FaultTest : public ::testing::TestWithParam<int> {};

TEST_P(FaultTest, EveryCallOfEveryKind) {
  const Scenario scenario = Scenarios()[static_cast<std::size_t>(GetParam())];
  const std::string good_output = GoodOutput(scenario);
  ASSERT_NE(good_output, "");
  for (const Fault& fault : scenario.faults) {
    int failed_runs = 0;
    for (int n = 1; n < 100; ++n) {
      char setting[64];
      std::snprintf(setting, sizeof setting, "%s:%d:%d", fault.kind, n, fault.host_errno);
      const std::string label = std::string(scenario.label) + " " + setting;
      Outcome o = RunWithFault(scenario, setting);
      if (!o.injected) {
        // Past the last call of that kind: the run is a good one.
        EXPECT_EQ(o.exit_code, 0) << label;
        EXPECT_EQ(o.output, good_output) << label;
        break;
      }
      ++failed_runs;
      CheckFailedRun(scenario, fault, label, o, good_output);
      // The same fault on every call from N on.
      std::snprintf(setting, sizeof setting, "%s:%d+:%d", fault.kind, n, fault.host_errno);
      Outcome onwards = RunWithFault(scenario, setting);
      CheckFailedRun(scenario, fault, label + " onwards", onwards, good_output);
    }
    EXPECT_GT(failed_runs, 0) << scenario.label << " " << fault.kind << ": never reached";
  }
}

// The output's name found missing when it is closed (its check failing
// with ENOENT): the output is lost, which is said without a report line.
TEST_P(FaultTest, AnOutputNameThatLeadsNowhereAtTheClose) {
  const Scenario scenario = Scenarios()[static_cast<std::size_t>(GetParam())];
  Outcome o = RunWithFault(scenario, "stat:1:2");
  EXPECT_TRUE(o.injected);
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, std::string(scenario.program) + ": " + scenario.output_name +
                       ": removed or renamed during the run; the output is lost\n");
  EXPECT_TRUE(o.inputs_unchanged);
  EXPECT_TRUE(o.settings_restored);
}

INSTANTIATE_TEST_SUITE_P(Programs, FaultTest, ::testing::Values(0, 1, 2, 3), [](const auto& test) {
  return std::string(Scenarios()[static_cast<std::size_t>(test.param)].label);
});

#endif

}  // namespace
}  // namespace zymro::testing
