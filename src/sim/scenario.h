#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/clock.h"

namespace glacien::sim {

enum class FaultKind { kNoReply, kReject, kShort, kAck3, kWrongPacket };

struct ScenarioCommand {
  enum class Kind {
    kStatus,
    kTemp,
    kTempAbsent,
    kFan,
    kHours,
    kCharset,
    kUnplug,
    kPlug,
    kFault,
    kBootMode,
    kRefuseBlocks,
    kStallWrites,
    kTakeWrites,
  };
  Millis at{0};
  Kind kind = Kind::kStatus;
  int sensor = 0;        // kTemp, kTempAbsent: 1..5
  int tenths = 0;        // kTemp
  bool rearFan = false;  // kFan
  int32_t value = 0;     // kStatus code, kFan RPM, kHours, kFault/kRefuseBlocks count
  char charset = 'W';    // kCharset
  FaultKind fault = FaultKind::kNoReply;
  int line = 0;  // where it came from, for messages
};

class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bounds of what a scenario may ask, so that no file can make the simulation wrap its clock or
// run out of memory.
inline constexpr double kMaxScenarioSeconds = 366.0 * 24 * 3600;
inline constexpr int32_t kMaxScenarioCount = 1000000;
inline constexpr size_t kMaxScenarioLineLength = 1000;
inline constexpr size_t kMaxScenarioCommands = 100000;

// One command a line, "at SECONDS COMMAND", '#' starts a comment. Throws ScenarioError naming
// the line. The commands come back in time order (stable for equal times). A file must be a
// regular file.
std::vector<ScenarioCommand> ParseScenario(std::istream& in, const std::string& name);
std::vector<ScenarioCommand> LoadScenarioFile(const std::string& path);

}  // namespace glacien::sim
