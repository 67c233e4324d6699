#pragma once

#include <string>

namespace glacien::reflash {

namespace texts {
inline constexpr const char* kApplicationTitle = "Reflasher ";
inline constexpr const char* kCaptionNoDevice = "Glacien reflasher no device";
inline constexpr const char* kCaptionDeviceFound = "Glacien Reflasher device found";
inline constexpr const char* kReflash = "Reflash";
inline constexpr const char* kCancel = "Cancel";
inline constexpr const char* kNoDevice = "No Glacien Device found";
inline constexpr const char* kFindFirmwareFile = "Find Firmware file";
inline constexpr const char* kFirmwareFileName = "*.kfw";
inline constexpr const char* kWarning = "Warning";
inline constexpr const char* kOk = "OK";
inline constexpr const char* kDownloadSucceeded = "Download succed";
inline constexpr const char* kDownloadFailed = "Downloading failled will try again";
// The last allowed pass promises no other.
inline constexpr const char* kDownloadFailedLast = "Download failed";
inline constexpr const char* kDownloadCancelled = "Download cancelled";
inline constexpr const char* kBlock = "Block ";
inline constexpr const char* kOf = " of ";
inline constexpr const char* kIdleHint =
    "Reflash asks for a firmware file (.kfw) and sends it to the unit. Keep the unit plugged in "
    "and the PC running until the update has ended.";
inline constexpr const char* kNoUnitHint =
    "No Glacien unit was found. Plug it in and start the updater again.";
}  // namespace texts

// The reflash window's state; the window and the terminal only render it.
struct Button {
  std::string caption;
  bool visible = true;
  bool enabled = true;
};
// What a result says, so that the window can colour it for its theme.
enum class Tone { kPlain, kSuccess, kFailure };
struct Label {
  std::string caption;
  bool visible = false;
  Tone tone = Tone::kPlain;
};
struct ProgressBar {
  int min = 0;
  int max = 100;
  int position = 0;
};

struct ReflashForm {
  std::string caption = texts::kCaptionNoDevice;
  Button Button1{texts::kReflash};
  // Lets the user abandon an update that keeps failing.
  Button CancelButton{texts::kCancel, false};
  Label Label1{"Label1"};
  Label Label2{"ProgAdresse"};
  // What the window says while it waits for a click, and what the result leaves out.
  Label Hint{texts::kIdleHint, true};
  Label ResultNote;
  ProgressBar ProgressBar1;
};

}  // namespace glacien::reflash
