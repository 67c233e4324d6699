// libFuzzer target: arbitrary bytes as a firmware file (reflash's reader) and as a HEX file
// (mkkfw, which reads its result back through the same reader).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "reflash/core/firmware_file.h"
#include "tools/mkkfw/make_kfw.h"

using namespace glacien::reflash;

namespace {

// What the block sender will read from an accepted image must lie inside it.
void CheckBlocksFit(const FirmwareImage& image) {
  if (image.dataLength > kMaxDataLength) __builtin_trap();
  for (uint32_t at = image.readPosition; at < image.dataLength; at += kBlockDataSize)
    if (at + kBlockDataSize > image.bytes.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto lines = SplitLines(text);
  CheckFirmwareHeader(lines);
  auto image = std::make_unique<FirmwareImage>();
  if (!LoadFirmwareImage(lines, *image, [](const PlacedRecord&) {})) CheckBlocksFit(*image);

  const auto made = glacien::mkkfw::MakeKfw(text, "fuzz");
  if (made.ok) {
    const auto kfw = SplitLines(made.kfw);
    if (!CheckFirmwareHeader(kfw) || LoadFirmwareImage(kfw, *image)) __builtin_trap();
    CheckBlocksFit(*image);
  }
  return 0;
}
