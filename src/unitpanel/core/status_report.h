#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "unitpanel/core/protection.h"
#include "unitpanel/core/unit_records.h"

namespace glacien::unitpanel {

class ControlCentre;

// What the running control centre tells another program of its state: taken from the protection,
// the sensors and the last reading, never from a caption or a colour. Temperatures and limits are
// in whole degrees Celsius whatever the window shows. Keys and fields are only ever added.
struct StatusReport {
  static constexpr int kSchema = 1;

  struct Sensor {
    int number = 0;
    std::string location;  // empty: placed nowhere
    bool present = false;
    std::optional<int32_t> temperatureC;  // nothing when absent or no live reading
    bool higher = false;
    int32_t warningLimitC = 0;
    int32_t shutdownLimitC = 0;
    Condition condition = Condition::kUnknown;
  };

  Connection connection = Connection::kConnected;
  // No poll has had its outcome yet: the connection is not known, whatever `connection` says.
  bool starting = false;
  // The overall condition; kUnknown without a live reading (none yet, too old, the unit away).
  Condition condition = Condition::kUnknown;
  std::optional<std::chrono::system_clock::time_point> readingTime;
  std::optional<int64_t> ageSeconds;
  std::optional<int> statusCode;
  std::string state;
  Condition unitCondition = Condition::kUnknown;
  std::optional<int> countdownSeconds;
  bool cancelled = false;
  std::array<Sensor, kSensorCount> sensors{};
  std::optional<int32_t> frontRpm, rearRpm;
  std::optional<int32_t> cpuMhz, cpuLoad;
};

// Made on the control centre's own thread.
StatusReport MakeStatusReport(const ControlCentre& centre);

// The words the text form, the JSON and the D-Bus interface use: "connected", "not-responding"
// ...; "normal", "warning", "critical", "unknown".
const char* ConnectionName(const StatusReport& report);
const char* ConditionName(Condition condition);

// As monitoring plugins take it: 0 normal, 1 warning, 2 critical or counting down, 3 unknown.
int StatusExitCode(const StatusReport& report);

// One "key: value" line each, in UTF-8; a missing value is left empty.
std::string StatusText(const StatusReport& report);
// One line of JSON.
std::string StatusJson(const StatusReport& report);
// What is printed when no state could be had: still one valid object.
std::string StatusErrorJson(const std::string& error);

// The value of `key` in StatusText's lines; nothing when no line has that key.
std::optional<std::string> StatusValue(const std::string& text, const std::string& key);

}  // namespace glacien::unitpanel
