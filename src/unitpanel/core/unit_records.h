#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "unitpanel/core/packet_layout.h"

namespace glacien::unitpanel {

inline constexpr int kSensorCount = 5;

// One temperature sensor: its settings and its last reading.
struct SensorData {
  int32_t number = -1;
  std::string name;
  int32_t temperature = 0;    // whole degrees Celsius
  bool higher = false;        // limits are upper limits
  int32_t warningLimit = 0;   // in the unit shown
  int32_t shutDownLimit = 0;  // in the unit shown
  int32_t alarmLevel = 0;     // 0 none, 1 warning, 2 shut-down
};

using Sensors = std::array<SensorData, kSensorCount>;

struct LiveStatus {
  uint8_t statusCode = 0;
  int32_t frontFanSpeed = 0;
  int32_t rearFanSpeed = 0;
};

// The packet 2 payload as typed fields.
struct UnitConfig {
  uint8_t kept0 = 0;
  uint8_t temperatureUnit = 0;
  uint8_t byte2 = 0;
  uint8_t characterSet = 0;
  std::array<uint8_t, layout::p2::kKept4Count> kept4{};
  int32_t kept14 = 0;
  uint8_t kept16 = 0;
  int32_t operationHours = 0;
  int32_t kept19 = 0;
  uint8_t kept21 = 0;
  uint8_t kept22 = 0;
  uint8_t kept23 = 0;
};

struct FanSettings {
  int32_t maximumFanSpeed = 0;
  int32_t frontMinimum = 0;
  int32_t frontMaximum = 0;
  int32_t bootTemperature = 0;  // tenths of a degree Celsius
  std::array<int32_t, layout::p3::kKeptCount> keptValues{};
  int32_t rearMinimum = 0;
  int32_t rearMaximum = 0;
  std::array<uint8_t, layout::p3::kKeptCount> keptBytes{};
};

using Payload = std::array<uint8_t, layout::kPayloadSize>;

// What the unit last told us, one instance per control centre.
struct StoredPackets {
  LiveStatus liveStatus;
  UnitConfig unitConfig;
  FanSettings fanSettings;
  // A packet 2 reply came, so its kept bytes are known and may go back to the unit.
  bool unitConfigRead = false;
  Payload Line1Echo{};
  Payload Line2Echo{};
};

// First-in first-out texts for the status bar.
using StatusMessages = std::deque<std::string>;

inline constexpr const char* kUsbConnectionLost = "USB connection lost - retrying";

}  // namespace glacien::unitpanel
