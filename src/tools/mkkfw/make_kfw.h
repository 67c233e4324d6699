#pragma once

#include <string>

namespace glacien::mkkfw {

inline constexpr const char* kDefaultWarning =
    "Keep the unit plugged in and the PC running until the update ends.";

struct MakeResult {
  bool ok = false;
  std::string kfw;      // the firmware file's text when ok
  std::string error;    // "line N: ..." or a whole-file problem when not ok
  std::string summary;  // what the file holds, in words, when ok
};

// Turns Intel HEX text into a firmware file: the header line with the check number and the
// warning, the program in 16-byte records, then the ID and configuration areas, one record each.
// Any valid HEX file of the program area is taken, whatever its record lengths and address
// records; input the updater could not send byte for byte at its addresses is refused.
MakeResult MakeKfw(const std::string& hexText, const std::string& warning);

}  // namespace glacien::mkkfw
