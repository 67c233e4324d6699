/*
 * Checks that `ParseScenario` turns script text into time-ordered commands and reports each bad
 * line as "name:line: reason". It also checks that `LoadScenarioFile` refuses a directory or a
 * device and reads only a regular file.
 */
#include "sim/scenario.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace glacien::sim {
namespace {

using K = ScenarioCommand::Kind;

TEST(Scenario, ParsesEveryCommandInTimeOrder) {
  // The lines are out of time order, and the blank line and the comment-only line yield no
  // command.
  std::istringstream in(
      "# heat sensor 1, then pull the plug\n"
      "at 10 temp 1 -12.5   # tenths allowed\n"
      "at 2 status 84\n"
      "\n"
      "at 3.5 temp 3 absent\n"
      "at 4 fan rear 0\n"
      "at 5 hours 1234\n"
      "at 6 charset E\n"
      "at 7 unplug\n"
      "at 8 plug\n"
      "at 9 fault wrongpacket 2\n"
      "at 11 bootmode\n"
      "at 12 refuse-blocks 3\n"
      "at 13 stall-writes\n"
      "at 14 take-writes\n");
  const auto c = ParseScenario(in, "s.txt");
  // Thirteen command lines give thirteen commands, sorted by `at`.
  ASSERT_EQ(c.size(), 13u);
  EXPECT_EQ(c[0].kind, K::kStatus);
  EXPECT_EQ(c[0].value, 84);
  // Seconds become milliseconds, so 2 gives 2000 and 3.5 gives 3500.
  EXPECT_EQ(c[0].at, Millis(2000));
  EXPECT_EQ(c[1].kind, K::kTempAbsent);
  EXPECT_EQ(c[1].sensor, 3);
  EXPECT_EQ(c[1].at, Millis(3500));
  EXPECT_EQ(c[2].kind, K::kFan);
  EXPECT_TRUE(c[2].rearFan);
  EXPECT_EQ(c[3].value, 1234);
  EXPECT_EQ(c[4].charset, 'E');
  EXPECT_EQ(c[5].kind, K::kUnplug);
  EXPECT_EQ(c[6].kind, K::kPlug);
  EXPECT_EQ(c[7].fault, FaultKind::kWrongPacket);
  EXPECT_EQ(c[7].value, 2);
  EXPECT_EQ(c[8].kind, K::kTemp);
  EXPECT_EQ(c[8].tenths, -125);
  EXPECT_EQ(c[8].line, 2);
  EXPECT_EQ(c[9].kind, K::kBootMode);
  EXPECT_EQ(c[10].value, 3);
  EXPECT_EQ(c[11].kind, K::kStallWrites);
  EXPECT_EQ(c[12].kind, K::kTakeWrites);
}

TEST(Scenario, RejectsBadLinesNamingTheLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"at 1 status\n", "s:1: expected 'at SECONDS status CODE'"},
      {"\nat x status 1\n", "s:2: 'x' is not a time in seconds (0..31622400)"},
      // Times that would wrap the clock and fire at once.
      {"at 1e16 status 1\n", "s:1: '1e16' is not a time in seconds (0..31622400)"},
      {"at 1e20 status 1\n", "s:1: '1e20' is not a time in seconds (0..31622400)"},
      {"at 1 fault noreply 1000001\n", "s:1: '1000001' is not a count (1..1000000)"},
      {"at 1 refuse-blocks 2147483647\n", "s:1: '2147483647' is not a count (0..1000000)"},
      {("at 1 status 1 #" + std::string(1000, 'x') + "\n").c_str(),
       "s:1: the line is longer than 1000 characters"},
      {"at 1 temp 6 20\n", "s:1: '6' is not a sensor number (1..5)"},
      {"at 1 temp 1 warm\n", "s:1: 'warm' is not a temperature in degrees Celsius"},
      {"at 1 fan side 100\n", "s:1: the fan is 'front' or 'rear'"},
      {"at 1 fault melt 1\n", "s:1: unknown fault 'melt'"},
      {"at 1 explode\n", "s:1: unknown command 'explode'"},
      {"status 1\n", "s:1: expected 'at SECONDS COMMAND'"},
      {"at -1 plug\n", "s:1: '-1' is not a time in seconds (0..31622400)"},
  };
  // A case that parses without throwing is a failure, and each thrown message must match exactly.
  for (const auto& [text, message] : cases) {
    std::istringstream in(text);
    try {
      ParseScenario(in, "s");
      ADD_FAILURE() << "accepted: " << text;
    } catch (const ScenarioError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST(Scenario, OnlyRegularFilesAreRead) {
  const auto folder = std::filesystem::temp_directory_path();
  std::vector<std::string> paths{folder.string()};
#ifndef _WIN32
  paths.push_back("/dev/zero");  // Windows has no device file to try
#endif
  for (const std::string& path : paths) {
    try {
      LoadScenarioFile(path);
      ADD_FAILURE() << "accepted " << path;
    } catch (const ScenarioError& e) {
      EXPECT_EQ(std::string(e.what()), "the scenario '" + path + "' is not a file");
    }
  }
  // The process id in the name keeps test runs at the same time from sharing the file.
  const auto file = folder / ("glacien-scenario-" + std::to_string(::getpid()));
  std::ofstream(file) << "at 1 unplug\n";
  EXPECT_EQ(LoadScenarioFile(file.string()).size(), 1u);
  std::filesystem::remove(file);
  // Once the file is removed, loading it throws again.
  EXPECT_THROW(LoadScenarioFile(file.string()), ScenarioError);
}

}  // namespace
}  // namespace glacien::sim
