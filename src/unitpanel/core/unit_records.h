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

// What the unit reads for a sensor that is not fitted.
inline constexpr int32_t kNotFittedReading = -99;
// The location list's first entry: no sensor placed.
inline constexpr const char* kNoLocation = "Optional";

// Whether a sensor takes part in the readings, the protection and the stored names.
enum class Presence {
  kNoLocation,  // an optional sensor the user placed nowhere ("Optional", or nothing stored)
  kLocated,     // sensor 1, or a sensor the user placed and the unit reads
  kNotFitted,   // the unit reports no sensor there; its location is kept for when it returns
};

// The user placed the sensor somewhere (its location is kept while the unit reads none there).
inline bool HasLocation(const SensorData& sensor) {
  return !sensor.name.empty() && sensor.name != kNoLocation;
}

// The one rule: sensor 1 is always there; sensors 2 to 5 by their last reading and location.
inline Presence PresenceOf(const SensorData& sensor) {
  if (sensor.number == 1) return Presence::kLocated;
  if (sensor.temperature == kNotFittedReading) return Presence::kNotFitted;
  if (!HasLocation(sensor)) return Presence::kNoLocation;
  return Presence::kLocated;
}

// "Sensor 2 (Hard disk)", or "Sensor 2" while it has no location: how messages name sensor
// `number` (1..5).
inline std::string SensorLabel(const SensorData& sensor, int number) {
  return "Sensor " + std::to_string(number) +
         (HasLocation(sensor) ? " (" + sensor.name + ")" : std::string());
}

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
  // A packet 2 reply came, so its kept bytes are known and may go back to the unit. No write of
  // packet 2 goes out before, so that reply is the unit's own and never the echo of our write.
  bool unitConfigRead = false;
  // The same for packet 3.
  bool fanSettingsRead = false;
  Payload Line1Echo{};
  Payload Line2Echo{};
};

// First-in first-out texts for the status bar.
using StatusMessages = std::deque<std::string>;

inline constexpr const char* kUsbConnectionLost = "USB connection lost - retrying";

}  // namespace glacien::unitpanel
