#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "unitpanel/core/unit_records.h"

namespace glacien::unitpanel {

// One log record: the unit's readings and the window's configuration at one moment.
struct PromData {
  std::chrono::system_clock::time_point timestamp;
  int32_t cpuSpeed = 0;  // MHz
  int32_t cpuLoad = 0;   // percent
  Sensors sensors;
  // The unit gave readings at this moment; without (no reply, boot firmware) the temperatures are
  // recorded as no reading (-99) and the fans left empty, whatever was read before.
  bool hasReadings = true;
  int32_t rearFan = 0;   // RPM
  int32_t frontFan = 0;  // RPM
  std::string displayLine1;
  std::string displayLine2;     // the secondary line 1 text, not the composed line 2
  int32_t displayInterval = 0;  // ms
  std::string warningHandling;
  int32_t bootTemperature = 0;
  int32_t heaterEffect = 100;  // the heater control is never shown, so always full power
  int32_t operationHours = 0;
  std::string status;
};

inline constexpr size_t kLogTitleCount = 37;
inline constexpr size_t kLogValueCount = 38;

// The text of the timestamp column.
using TimestampText = std::function<std::string(std::chrono::system_clock::time_point)>;

// The 37 column titles of the header; the status column has none.
std::array<std::string, kLogTitleCount> LogTitles();
// The 38 values of one record, in column order; control characters in texts become spaces.
std::array<std::string, kLogValueCount> LogValues(const PromData& record,
                                                  const TimestampText& timestampText);

}  // namespace glacien::unitpanel
