#include "tools/mkkfw/make_kfw.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "reflash/core/firmware_file.h"
#include "reflash/core/kfw_check.h"

namespace glacien::mkkfw {

namespace {

using reflash::PlacedRecord;

// What a data line of the HEX file means, with the full address its extended records give it.
struct HexData {
  int line = 0;
  uint32_t address = 0;
  std::vector<uint8_t> bytes;
};

std::string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

MakeResult Refuse(int line, const std::string& what) {
  return {false, {}, line > 0 ? "line " + std::to_string(line) + ": " + what : what};
}

constexpr uint32_t kIdArea = 0x200000;
constexpr uint32_t kConfigArea = 0x300000;
constexpr uint32_t kAreaSize = 0x10000;
constexpr uint32_t kProgramEnd = 0x10000;  // the blocks carry 16-bit addresses

}  // namespace

MakeResult MakeKfw(const std::string& hexText, const std::string& warning) {
  if (warning.find_first_of("\r\n") != std::string::npos)
    return Refuse(0, "the warning text must be one line");

  // Decode the HEX file on its own terms first.
  std::vector<std::string> records;  // as they go into the firmware file
  std::vector<int> inputLine;        // input line of each of them
  std::vector<HexData> data;
  uint32_t base = 0;
  bool ended = false;
  const auto lines = reflash::SplitLines(hexText);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int lineNo = static_cast<int>(i) + 1;
    std::string t = lines[i].text;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.pop_back();
    if (t.empty()) continue;
    if (ended) return Refuse(lineNo, "a record follows the end-of-file record");
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (t[0] != ':' || t.size() < 11 || t.size() % 2 == 0)
      return Refuse(lineNo, "not an Intel HEX record");
    std::vector<uint8_t> b;
    for (size_t k = 1; k < t.size(); k += 2) {
      const int hi = Digit(t[k]), lo = Digit(t[k + 1]);
      if (hi < 0 || lo < 0) return Refuse(lineNo, "not an Intel HEX record (bad hex digit)");
      b.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    if (b[0] + 5u != b.size()) return Refuse(lineNo, "the byte count does not fit the record");
    unsigned sum = 0;
    for (const uint8_t v : b) sum += v;
    if ((sum & 0xFF) != 0) return Refuse(lineNo, "the record's checksum is wrong");
    const uint32_t offset = (b[1] << 8) | b[2];
    const std::vector<uint8_t> payload(b.begin() + 4, b.end() - 1);
    switch (b[3]) {
      case 0x00:
        data.push_back({lineNo, base + offset, payload});
        break;
      case 0x01:
        ended = true;
        break;
      case 0x02:
      case 0x04:
        if (payload.size() != 2)
          return Refuse(lineNo, "an extended address record carries 2 bytes");
        base = static_cast<uint32_t>((payload[0] << 8) | payload[1]) << (b[3] == 0x02 ? 4 : 16);
        break;
      case 0x03:
      case 0x05:
        break;
      default:
        return Refuse(lineNo, "unknown record type " + Hex(b[3], 2));
    }
    records.push_back(t);
    inputLine.push_back(lineNo);
  }
  if (records.empty()) return Refuse(0, "the HEX file holds no records");
  if (!ended) return Refuse(0, "the HEX file has no end-of-file record; it may be cut short");

  std::map<uint32_t, int> owner;  // address -> line that set it
  for (const HexData& d : data) {
    for (size_t k = 0; k < d.bytes.size(); ++k) {
      const uint32_t at = d.address + static_cast<uint32_t>(k);
      const bool inArea = (at >= kIdArea && at < kIdArea + kAreaSize) ||
                          (at >= kConfigArea && at < kConfigArea + kAreaSize);
      if (at >= kProgramEnd && !inArea)
        return Refuse(d.line,
                      "data at " + Hex(at, 6) + " lies outside the unit's 64 KiB program memory");
      if (const auto [it, fresh] = owner.emplace(at, d.line); !fresh)
        return Refuse(d.line, "address " + Hex(at, 4) + " is also written by line " +
                                  std::to_string(it->second));
    }
  }

  std::string body;
  for (const std::string& r : records) body += r + '\n';
  const uint32_t check = reflash::CheckNumber(records.front() + '\n');
  const std::string header = std::to_string(check) + ' ' + warning;
  if (header.size() + 1 > reflash::kHeaderLineMax)
    return Refuse(
        0, "the warning text is too long: at most " +
               std::to_string(reflash::kHeaderLineMax - 1 - (header.size() - warning.size())) +
               " characters fit");
  MakeResult result{true, header + '\n' + body, {}};

  // Read it back as reflash will, and compare where every byte lands.
  const auto kfwLines = reflash::SplitLines(result.kfw);
  if (!reflash::CheckFirmwareHeader(kfwLines)) return Refuse(0, "the header check does not hold");
  auto toInput = [&](int kfwLine) { return inputLine[static_cast<size_t>(kfwLine) - 2]; };
  std::map<int, PlacedRecord> placed;
  auto image = std::make_unique<reflash::FirmwareImage>();
  if (const auto bad = reflash::LoadFirmwareImage(
          kfwLines, *image, [&](const PlacedRecord& p) { placed[toInput(p.line)] = p; }))
    return Refuse(toInput(bad->line), bad->what);

  const uint32_t start = image->startAddress;
  for (const HexData& d : data) {
    const auto it = placed.find(d.line);
    const bool isId = d.address == kIdArea, isConfig = d.address == kConfigArea;
    if (it == placed.end() || it->second.area == PlacedRecord::Area::kDropped)
      return Refuse(d.line, "the updater would skip this record");
    const PlacedRecord& p = it->second;
    if (p.area != PlacedRecord::Area::kProgram) {
      if ((p.area == PlacedRecord::Area::kId && isId) ||
          (p.area == PlacedRecord::Area::kConfig && isConfig))
        continue;
      return Refuse(d.line, "the updater would take this record for ID or configuration data");
    }
    if (d.address >= kProgramEnd)
      return Refuse(d.line,
                    "the ID and configuration areas hold one record each, starting at "
                    "their first address; the updater would send this one as program");
    if (d.bytes.size() % 2 != 0)
      return Refuse(d.line,
                    "an odd number of data bytes; the updater drops the last one (pad "
                    "the data to an even length)");
    const uint32_t expected = d.address - start;
    if (d.address < start || p.imageOffset != expected)
      return Refuse(d.line, "the data for " + Hex(d.address, 4) + " would be sent to " +
                                Hex(start + p.imageOffset, 4) +
                                ": the updater closes up gaps between records (fill the gap, "
                                "for example with srec_cat's -fill)");
  }
  return result;
}

}  // namespace glacien::mkkfw
