#include "reflash/core/firmware_file.h"

#include <charconv>
#include <cstdio>

#include "reflash/core/kfw_check.h"

namespace glacien::reflash {

namespace {

struct Record {
  uint8_t count = 0;
  uint16_t address = 0;
  uint8_t type = 0;
  std::string_view dataDigits;  // two characters per byte
};

std::string Hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

uint8_t HexByte(std::string_view two) {
  const char digits[4] = {'0', '0', two[0], two[1]};
  return static_cast<uint8_t>(HexToWord(digits));
}

// Empty when the line is a well-formed record; else what is wrong with it.
std::string ParseRecord(const FileLine& line, Record& r) {
  const std::string_view t = line.text;
  if (t.size() + (line.lineFeed ? 1 : 0) > kRecordLineMax)
    return "the line is longer than " + std::to_string(kRecordLineMax - 1) + " characters";
  if (t.empty() || t[0] != ':') return "a record starts with ':'";
  for (size_t i = 1; i < t.size(); ++i) {
    if (IsHexDigit(t[i])) continue;
    const bool lower = t[i] >= 'a' && t[i] <= 'f';
    const std::string shown =
        t[i] >= 0x20 && t[i] < 0x7F ? std::string("'") + t[i] + "'" : "byte 0x" + Hex2(t[i]);
    return shown + " in column " + std::to_string(i + 1) + " is not a hex digit" +
           (lower ? " (write hex digits in capitals)" : "");
  }
  if (t.size() < 11 || t.size() % 2 == 0) return "the record is cut short";
  r.count = HexByte(t.substr(1, 2));
  r.address = HexToWord(t.data() + 3);
  r.type = HexByte(t.substr(7, 2));
  const size_t carried = (t.size() - 11) / 2;
  if (carried != r.count)
    return "the record says " + std::to_string(r.count) + " data bytes but carries " +
           std::to_string(carried);
  unsigned sum = 0;
  for (size_t i = 1; i + 2 < t.size(); i += 2) sum += HexByte(t.substr(i, 2));
  const unsigned expected = (0x100 - (sum & 0xFF)) & 0xFF;
  const unsigned given = HexByte(t.substr(t.size() - 2));
  if (given != expected)
    return "the checksum is " + Hex2(given) + " but the record adds up to " + Hex2(expected);
  if (r.type == kRecordData && r.count > kRecordSlot)
    return "a data record of " + std::to_string(r.count) + " bytes; at most " +
           std::to_string(kRecordSlot) + " fit the updater's slots";
  if (r.type == kRecordExtendedLinear && r.count != 2)
    return "an extended address record carries 2 bytes, not " + std::to_string(r.count);
  r.dataDigits = t.substr(9, 2 * r.count);
  return {};
}

}  // namespace

std::vector<FileLine> SplitLines(std::string_view contents) {
  std::vector<FileLine> lines;
  size_t at = 0;
  while (at < contents.size()) {
    const size_t lf = contents.find('\n', at);
    FileLine line;
    if (lf == std::string_view::npos) {
      line.text = contents.substr(at);
      at = contents.size();
    } else {
      size_t end = lf;
      if (end > at && contents[end - 1] == '\r') --end;
      line.text = contents.substr(at, end - at);
      line.lineFeed = true;
      at = lf + 1;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

uint16_t HexToWord(const char* c) {
  auto nibble = [](char ch) {
    const int code = static_cast<unsigned char>(ch);
    return code <= '9' ? code - 48 : code - 55;
  };
  const int high = nibble(c[0]) * 16 + nibble(c[1]);
  const int low = nibble(c[2]) * 16 + nibble(c[3]);
  return static_cast<uint16_t>(high * 256 + low);
}

std::optional<std::string> CheckFirmwareHeader(const std::vector<FileLine>& lines) {
  if (lines.size() < 2) return std::nullopt;
  const std::string header = lines[0].AsRead();
  const std::string first = lines[1].AsRead();
  // Longer lines would be read in pieces and the check would add up the wrong text.
  if (header.size() > kHeaderLineMax || first.size() > kHeaderLineMax) return std::nullopt;
  const size_t blank = header.find(' ');
  if (blank == std::string::npos || blank == 0) return std::nullopt;
  uint32_t number = 0;
  const char* end = header.data() + blank;
  const auto [ptr, ec] = std::from_chars(header.data(), end, number);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  if (number != CheckNumber(first)) return std::nullopt;
  return header.substr(blank);
}

std::optional<ReadProblem> LoadFirmwareImage(const std::vector<FileLine>& lines,
                                             FirmwareImage& image,
                                             const PlacementObserver& observer) {
  image.dataLength = 0;
  image.readPosition = kImageHeaderSize;
  if (lines.size() < 2) return ReadProblem{static_cast<int>(lines.size()) + 1, "no records"};

  uint32_t writePos = kImageHeaderSize;
  uint32_t previous = 0;
  bool previousWasData = false;
  bool first = true;
  bool ended = false;
  size_t i = 1;
  auto problem = [&](size_t index, std::string what) {
    return ReadProblem{static_cast<int>(index) + 1, std::move(what)};
  };

  for (; i < lines.size(); ++i) {
    if (ended) {
      if (lines[i].text.empty()) continue;
      return problem(i, "a record follows the end-of-file record");
    }
    Record r;
    if (std::string bad = ParseRecord(lines[i], r); !bad.empty()) return problem(i, bad);
    const uint32_t a = r.address;
    if (first) {
      if (r.type != kRecordData) return problem(i, "the first record must be a data record");
      image.bytes[0] = 0x01;
      image.bytes[1] = static_cast<uint8_t>(a >> 8);
      image.bytes[2] = static_cast<uint8_t>(a & 0xFF);
      image.bytes[3] = 0x02;
      image.startAddress = a;
      previous = a - kRecordSlot;
    }

    if (r.type == kRecordData && a < previous + kRecordSlot) {
      // A record 8 bytes on from the one before (an 8-byte record) goes right behind it; any
      // other overlap would land at the wrong place.
      const uint32_t step = a - previous;
      if (step != 8 && (step != 0 || previousWasData))
        return problem(i, "the record at " + Hex4(a) + " overlaps the one at " + Hex4(previous) +
                              " before it; records must ascend");
      writePos -= step;
      image.dataLength -= step;
    }
    previous = a;
    previousWasData = r.type == kRecordData;
    first = false;

    if (r.type == kRecordData) {
      if (writePos < kImageHeaderSize || writePos - kImageHeaderSize + kRecordSlot > kMaxDataLength)
        return problem(i, "the firmware is larger than the " + std::to_string(kMaxDataLength) +
                              " bytes the updater can hold");
      const size_t copied = r.count / 2 * 2;
      for (size_t k = 0; k < copied; ++k)
        image.bytes[writePos + k] = HexByte(r.dataDigits.substr(2 * k, 2));
      if (observer)
        observer({static_cast<int>(i) + 1, PlacedRecord::Area::kProgram, r.address, r.count,
                  writePos - static_cast<uint32_t>(kImageHeaderSize)});
      image.dataLength += kRecordSlot;
      writePos += kRecordSlot;
    } else if (r.type == kRecordExtendedLinear) {
      const uint32_t upper = HexToWord(r.dataDigits.data());
      if (++i >= lines.size())
        return problem(i - 1, "the file ends inside an extended address area");
      Record area;
      if (std::string bad = ParseRecord(lines[i], area); !bad.empty()) return problem(i, bad);
      const uint32_t where = upper * 4096 + area.address;
      // The ID and configuration data are recognised but not sent.
      const auto kind = where == 0x20000u   ? PlacedRecord::Area::kId
                        : where == 0x30000u ? PlacedRecord::Area::kConfig
                                            : PlacedRecord::Area::kDropped;
      if (observer) observer({static_cast<int>(i) + 1, kind, area.address, area.count, 0});
    } else if (r.type == kRecordEndOfFile) {
      ended = true;
    }
  }
  if (!ended)
    return problem(lines.size() - 1,
                   "the file does not end with an end-of-file record; it may be cut short");
  return std::nullopt;
}

}  // namespace glacien::reflash
