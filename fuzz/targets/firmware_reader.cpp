/*
 * Fuzz target for reflash's firmware-file reader: a refusal must name a line in the file or one
 * past its end, and an accepted image must hold every block the sender reads.
 */
#include <memory>
#include <string_view>

#include "fuzz_target.h"
#include "reflash/core/firmware_file.h"

namespace glacien::fuzz {

using namespace reflash;

void FirmwareReader(const uint8_t* data, size_t size) {
  const auto lines = SplitLines(std::string_view(reinterpret_cast<const char*>(data), size));
  CheckFirmwareHeader(lines);
  auto image = std::make_unique<FirmwareImage>();
  if (const auto problem = LoadFirmwareImage(lines, *image, [](const PlacedRecord&) {})) {
    Check(problem->line >= 1 && problem->line <= static_cast<int>(lines.size()) + 1,
          "a problem on a line the file does not have");
    return;
  }
  // What the block sender will read from an accepted image must lie inside it.
  Check(image->dataLength <= kMaxDataLength, "more data than the updater holds");
  // Blocks step by kBlockDataSize from readPosition while below dataLength, so the last block may
  // pass dataLength but must end within bytes.
  for (uint32_t at = image->readPosition; at < image->dataLength; at += kBlockDataSize)
    Check(at + kBlockDataSize <= image->bytes.size(), "a block reaches past the image");
}

}  // namespace glacien::fuzz
