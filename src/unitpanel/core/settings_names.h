#pragma once

#include <string>

// The names of the stored settings.
namespace glacien::unitpanel::setting {

inline std::string SensorName(int sensor) {
  return "Sensor" + std::to_string(sensor);
}
inline std::string SensorHigher(int sensor) {
  return SensorName(sensor) + "HL";
}
inline std::string SensorWarn(int sensor) {
  return SensorName(sensor) + "Warn";
}
inline std::string SensorShutDown(int sensor) {
  return SensorName(sensor) + "SDN";
}
inline std::string ParamIndex(int parameter) {
  return "Param" + std::to_string(parameter) + "Index";
}
inline constexpr const char* kDisplayLine1P = "DisplayLine1P";
inline constexpr const char* kDisplayLine1S = "DisplayLine1S";
inline constexpr const char* kBootIndex = "BootIndex";
inline constexpr const char* kWarningHandlingIndex = "Warning handling Index";
inline constexpr const char* kFahrenCel = "FahrenCel";
inline constexpr const char* kDisplayUpdateInterval = "Display Update Interval";
inline constexpr const char* kNextRemind = "Next Remind";
// The user's answer to closing the window: true keeps the program running in the tray.
inline constexpr const char* kCloseKeepsRunning = "Close Keeps Running";
// Where the running control centre writes its metrics after every poll; empty or missing: nowhere.
inline constexpr const char* kPrometheusTextfileFolder = "Prometheus Textfile Folder";

}  // namespace glacien::unitpanel::setting
