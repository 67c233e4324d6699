#pragma once

#include <string>

namespace glacien::mkkfw {

inline constexpr const char* kDefaultWarning =
    "Keep the unit plugged in and the PC running until the update ends.";

struct MakeResult {
  bool ok = false;
  std::string kfw;    // the firmware file's text when ok
  std::string error;  // "line N: ..." or a whole-file problem when not ok
};

// Turns Intel HEX text into a firmware file: the header line with the check number and the
// warning, then the records in capitals. Refuses input that reflash would read into an image
// other than the one the HEX file describes.
MakeResult MakeKfw(const std::string& hexText, const std::string& warning);

}  // namespace glacien::mkkfw
