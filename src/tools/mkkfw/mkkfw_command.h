#pragma once

#include <ostream>
#include <string>

namespace glacien::mkkfw {

// Replaces `path` with `text` through a temporary file created exclusively beside it (never
// through a link planted there), synced, then renamed; false with the reason when that fails.
// The reason names `path`, never the temporary file.
bool WriteFileWhole(const std::string& path, const std::string& text, std::string& problem);

// The whole of one mkkfw run after its options were read: reads `input`, makes the firmware
// file, writes `output` and says what it wrote. The exit status.
int MakeFirmwareFile(const std::string& input, const std::string& output,
                     const std::string& warning, std::ostream& out, std::ostream& err);

}  // namespace glacien::mkkfw
