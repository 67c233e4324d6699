#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace glacien::platform {

// The running program's folder: the shipped files (the alarm sound, the help) sit beside it.
std::filesystem::path ProgramFolder();
// The folder of "Operatation.log" and "Error.log": the user's local application data
// (%LOCALAPPDATA%\Glacien). Beside the program, as it once was, is read-only for a normal user
// once it is installed under Program Files.
std::filesystem::path LogFolder();

// A moment as the user's regional settings write it: the short date, a space and the time,
// the time left out at exactly midnight, in this PC's time zone.
std::string WindowsTimestampText(std::chrono::system_clock::time_point moment);

}  // namespace glacien::platform
