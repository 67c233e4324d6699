/*
 * Helpers shared by the reflash and mkkfw tests. They read fixture files as raw bytes from
 * directories given to the build, write Intel HEX records with a correct checksum, make counting
 * byte runs, and wrap records in a firmware file whose first line starts with the check number of
 * the first record.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "reflash/core/kfw_check.h"

namespace glacien::reflash::testing {

inline std::string ReadText(const std::string& path) {
  // Binary mode keeps CR LF line ends as they are on every platform, so line-end handling is
  // tested on the real bytes.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline std::string HexFixture(const std::string& name) {
  return ReadText(std::string(GLACIEN_FIXTURE_HEX) + "/" + name);
}
inline std::vector<uint8_t> Binary(const std::string& name) {
  const std::string text = ReadText(std::string(GLACIEN_FIXTURE_BINS) + "/" + name);
  return {text.begin(), text.end()};
}

// One Intel HEX record with its checksum, in capitals.
inline std::string Record(uint16_t address, uint8_t type, const std::vector<uint8_t>& data) {
  // The record's bytes before the checksum: count, address high, address low, type, then the data.
  std::vector<uint8_t> bytes{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
                             static_cast<uint8_t>(address & 0xFF), type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (const uint8_t b : bytes) sum += b;
  // Two's complement of the low byte of the sum, so all bytes including the checksum add up to 0
  // mod 256. For the end record the sum is 1 and the checksum FF; a sum whose low byte is 0 gives
  // 0x100, which the cast turns into 00.
  bytes.push_back(static_cast<uint8_t>(0x100 - (sum & 0xFF)));
  std::string line = ":";
  char two[3];
  for (const uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02X", b);
    line += two;
  }
  return line;
}
inline std::string EndRecord() {
  return ":00000001FF";
}
inline std::vector<uint8_t> Counting(size_t count, uint8_t from) {
  std::vector<uint8_t> bytes(count);
  // The values wrap past FF, so Counting(8, 0xFC) gives FC FD FE FF 00 01 02 03.
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(from + i);
  return bytes;
}

// A firmware file around the given record lines, with a valid check.
inline std::string Kfw(const std::vector<std::string>& records, const std::string& eol = "\n") {
  std::string body;
  for (const auto& r : records) body += r + eol;
  // The check number is taken over the first record with an LF, whatever line end the file body
  // uses.
  const std::string check = std::to_string(CheckNumber(records.front() + "\n"));
  return check + " Careful now." + eol + body;
}

}  // namespace glacien::reflash::testing
