#include <map>
#include <memory>
#include <string>

#include "fuzz_target.h"
#include "reflash/core/firmware_file.h"
#include "tools/mkkfw/make_kfw.h"

namespace glacien::fuzz {

namespace {

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// What the HEX file means, read on its own terms: full address to byte. Called only on input
// mkkfw accepted, so the records are well formed.
std::map<uint32_t, uint8_t> Meaning(const std::string& text) {
  std::map<uint32_t, uint8_t> bytes;
  uint32_t base = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
      line.pop_back();
    if (line.size() < 11 || line[0] != ':') continue;
    std::vector<uint8_t> b;
    for (size_t k = 1; k + 1 < line.size(); k += 2)
      b.push_back(static_cast<uint8_t>(Nibble(line[k]) * 16 + Nibble(line[k + 1])));
    const uint32_t offset = (b[1] << 8) | b[2];
    if (b[3] == 0x00) {
      for (size_t k = 0; k < b[0]; ++k) bytes[base + offset + static_cast<uint32_t>(k)] = b[4 + k];
    } else if (b[3] == 0x02) {
      base = static_cast<uint32_t>((b[4] << 8) | b[5]) << 4;
    } else if (b[3] == 0x04) {
      base = static_cast<uint32_t>((b[4] << 8) | b[5]) << 16;
    } else if (b[3] == 0x01) {
      break;
    }
  }
  return bytes;
}

}  // namespace

void HexReader(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto made = mkkfw::MakeKfw(text, "fuzz");
  if (!made.ok) {
    Check(!made.error.empty(), "a refusal without a reason");
    return;
  }
  const auto lines = reflash::SplitLines(made.kfw);
  Check(reflash::CheckFirmwareHeader(lines).has_value(), "mkkfw wrote a header reflash refuses");
  auto image = std::make_unique<reflash::FirmwareImage>();
  Check(!reflash::LoadFirmwareImage(lines, *image), "mkkfw wrote a file reflash refuses");
  // Every program byte of the HEX file must be where the blocks will carry it.
  for (const auto& [address, value] : Meaning(text)) {
    if (address >= 0x10000) continue;  // ID and configuration data are not sent
    Check(address >= image->startAddress, "a byte below the image's start");
    const size_t at = reflash::kImageHeaderSize + (address - image->startAddress);
    Check(at < image->bytes.size() && address - image->startAddress < image->dataLength,
          "a byte outside the data the blocks carry");
    Check(image->bytes[at] == value, "a byte that does not land at its address");
  }
}

}  // namespace glacien::fuzz
