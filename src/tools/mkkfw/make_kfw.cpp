/*
 * Turns an Intel HEX file into a firmware file. Every data record is decoded into one map from
 * full address to byte, keeping the source line for error messages. The map yields one gap-free
 * program run below 64 KiB and two optional small areas, the ID area and the configuration area.
 * Those are written again as 16-byte records under a header line holding a check number and the
 * warning. The result is parsed back with reflash's own loader, and is refused unless every
 * program byte lands where it came from.
 */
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

// The source line lets every later refusal name where a byte came from.
struct Byte {
  uint8_t value = 0;
  int line = 0;
};
using ByteMap = std::map<uint32_t, Byte>;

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
  return {false, {}, line > 0 ? "line " + std::to_string(line) + ": " + what : what, {}};
}

std::string Record(uint16_t address, uint8_t type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> bytes{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
                             static_cast<uint8_t>(address & 0xFF), type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (const uint8_t b : bytes) sum += b;
  // Two's complement of the byte sum. For ":00000001FF" the sum is 1, giving 0x100 - 1 = 0xFF; a
  // sum whose low byte is 0 casts 0x100 to 0.
  bytes.push_back(static_cast<uint8_t>(0x100 - (sum & 0xFF)));
  std::string line = ":";
  for (const uint8_t b : bytes) line += Hex(b, 2);
  return line + '\n';
}

// Program data must lie below this; only the two areas may lie above.
constexpr uint32_t kProgramEnd = 0x10000;  // the blocks carry 16-bit addresses
constexpr uint32_t kAreaSize = 0x10000;
constexpr uint32_t kRecordBytes = 16;

struct Area {
  const char* name;
  uint32_t first;
  uint16_t upper;  // of its extended linear address record
  std::vector<uint8_t> bytes;
};

// The bytes in [first, first + size), which must run without a hole from `first` on; else the
// error names the line that breaks the run.
std::string TakeRun(const ByteMap& all, uint32_t first, uint32_t size, const char* what,
                    std::vector<uint8_t>& out) {
  auto it = all.lower_bound(first);
  uint32_t next = first;
  // next is the address the run expects. The run may end early without error, but any jump is a
  // gap. For example, with 0100 to 0103 and then 0108, next is 0104, so the error names line of
  // 0108 and a fill from 0x0104 to 0x0108.
  for (; it != all.end() && it->first < first + size; ++it, ++next) {
    if (it->first != next) {
      const std::string fill = "fill it, for example with srec_cat's -fill 0xFF 0x" + Hex(next, 4) +
                               " 0x" + Hex(it->first, 4);
      return "line " + std::to_string(it->second.line) + ": the data for " + Hex(it->first, 4) +
             " leaves a gap in " + what + " after " + Hex(next - 1, 4) +
             "; the updater would close it up (" + fill + ")";
    }
    out.push_back(it->second.value);
  }
  return {};
}

}  // namespace

MakeResult MakeKfw(const std::string& hexText, const std::string& warning) {
  if (warning.find_first_of("\r\n") != std::string::npos)
    return Refuse(0, "the warning text must be one line");

  // Decode the HEX file on its own terms: every data byte at its full address.
  ByteMap bytes;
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
    // A record is ':' plus hex pairs, so its length is odd; 11 characters hold the smallest record
    // of count, two address bytes, type and checksum.
    if (t[0] != ':' || t.size() < 11 || t.size() % 2 == 0)
      return Refuse(lineNo, "not an Intel HEX record");
    std::vector<uint8_t> b;
    for (size_t k = 1; k < t.size(); k += 2) {
      const int hi = Digit(t[k]), lo = Digit(t[k + 1]);
      if (hi < 0 || lo < 0) return Refuse(lineNo, "not an Intel HEX record (bad hex digit)");
      b.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    // The count byte covers only the data, and the other five bytes are fixed.
    if (b[0] + 5u != b.size()) return Refuse(lineNo, "the byte count does not fit the record");
    unsigned sum = 0;
    for (const uint8_t v : b) sum += v;
    // All bytes, checksum included, must sum to 0 modulo 256.
    if ((sum & 0xFF) != 0) return Refuse(lineNo, "the record's checksum is wrong");
    const uint32_t offset = (b[1] << 8) | b[2];
    const std::vector<uint8_t> payload(b.begin() + 4, b.end() - 1);
    switch (b[3]) {
      case 0x00:
        for (size_t k = 0; k < payload.size(); ++k) {
          // Addresses wrap within the 64 KiB the record's base reaches.
          const uint32_t at = base + ((offset + k) & 0xFFFF);
          // The same address written twice is refused, naming both lines.
          if (const auto [it, fresh] = bytes.emplace(at, Byte{payload[k], lineNo}); !fresh)
            return Refuse(lineNo, "address " + Hex(at, 4) + " is also written by line " +
                                      std::to_string(it->second.line));
        }
        break;
      case 0x01:
        ended = true;
        break;
      case 0x02:
      case 0x04:
        if (payload.size() != 2)
          return Refuse(lineNo, "an extended address record carries 2 bytes");
        // Type 02 gives a segment, shifted by 4 bits; type 04 gives the upper 16 bits. For
        // example, 04 with 00 20 sets base 0x200000.
        base = static_cast<uint32_t>((payload[0] << 8) | payload[1]) << (b[3] == 0x02 ? 4 : 16);
        break;
      case 0x03:
      // Start-address records do not affect the bytes and are skipped.
      case 0x05:
        break;
      default:
        return Refuse(lineNo, "unknown record type " + Hex(b[3], 2));
    }
  }
  if (!ended) {
    if (bytes.empty()) return Refuse(0, "the HEX file holds no records");
    return Refuse(0, "the HEX file has no end-of-file record; it may be cut short");
  }

  Area id{"the ID area", 0x200000, 0x0020, {}};
  Area config{"the configuration area", 0x300000, 0x0030, {}};
  // Data above 64 KiB is allowed only inside the two 64 KiB areas.
  for (const auto& [at, byte] : bytes) {
    const bool inArea = (at >= id.first && at < id.first + kAreaSize) ||
                        (at >= config.first && at < config.first + kAreaSize);
    if (at >= kProgramEnd && !inArea)
      return Refuse(byte.line,
                    "data at " + Hex(at, 6) + " lies outside the unit's 64 KiB program memory");
  }
  // The map is sorted, so its first entry is the lowest address; if that is already above program
  // memory, only area data was given.
  if (bytes.empty() || bytes.begin()->first >= kProgramEnd)
    return Refuse(0, "the HEX file holds no program data");

  const uint32_t start = bytes.begin()->first;
  std::vector<uint8_t> program;
  // The program must run without a hole from its lowest address; bytes after a gap below 0x10000
  // are refused rather than dropped.
  if (std::string gap = TakeRun(bytes, start, kProgramEnd - start, "the program", program);
      !gap.empty())
    return {false, {}, gap, {}};
  // The line of the highest-addressed byte in the file, used where the whole program is too long.
  const int lastLine = bytes.rbegin()->second.line;
  // For example, five bytes from 0000 are refused at the line of 0004, with a suggested pad of
  // 0x0005 to 0x0006.
  if (program.size() % 2 != 0)
    return Refuse(bytes.find(start + static_cast<uint32_t>(program.size()) - 1)->second.line,
                  "the program ends after an odd number of bytes (" +
                      std::to_string(program.size()) +
                      "); the updater sends byte pairs (pad it, for example with srec_cat's "
                      "-fill 0xFF 0x" +
                      Hex(start + static_cast<uint32_t>(program.size()), 4) + " 0x" +
                      Hex(start + static_cast<uint32_t>(program.size()) + 1, 4) + ")");
  if (program.size() > reflash::kMaxDataLength)
    return Refuse(lastLine, "the program holds " + std::to_string(program.size()) +
                                " bytes; the updater takes at most " +
                                std::to_string(reflash::kMaxDataLength));
  for (Area* area : {&id, &config}) {
    const auto firstByte = bytes.lower_bound(area->first);
    if (firstByte == bytes.end() || firstByte->first >= area->first + kAreaSize) continue;
    // An area is optional, but when present its data must begin at the area's first address.
    if (firstByte->first != area->first)
      return Refuse(firstByte->second.line, std::string(area->name) + " must start at " +
                                                Hex(area->first, 6) + ", not " +
                                                Hex(firstByte->first, 6));
    if (std::string gap = TakeRun(bytes, area->first, kAreaSize, area->name, area->bytes);
        !gap.empty())
      return {false, {}, gap, {}};
    // Each area is written as one data record, so it can hold at most 16 bytes.
    if (area->bytes.size() > kRecordBytes)
      return Refuse(firstByte->second.line,
                    std::string(area->name) + " holds " + std::to_string(area->bytes.size()) +
                        " bytes; a firmware file carries at most " + std::to_string(kRecordBytes) +
                        " in its one record");
  }

  std::string body;
  // Splits the program into 16-byte records with 16-bit addresses. For example, 40 bytes from 1000
  // become records at 1000, 1010 and 1020 holding 16, 16 and 8 bytes.
  for (size_t at = 0; at < program.size(); at += kRecordBytes) {
    const size_t n = std::min<size_t>(kRecordBytes, program.size() - at);
    body += Record(
        static_cast<uint16_t>(start + at), 0x00,
        {program.begin() + static_cast<long>(at), program.begin() + static_cast<long>(at + n)});
  }
  for (const Area* area : {&id, &config}) {
    if (area->bytes.empty()) continue;
    // Each area's bytes follow an extended linear address record giving its upper 16 bits, at
    // offset 0.
    body +=
        Record(0, 0x04,
               {static_cast<uint8_t>(area->upper >> 8), static_cast<uint8_t>(area->upper & 0xFF)});
    body += Record(0, 0x00, area->bytes);
  }
  body += ":00000001FF\n";

  // The first line of the body is always the first program record, since the program holds at
  // least its lowest byte; the check number is computed over that line, newline included.
  const std::string firstRecord = body.substr(0, body.find('\n') + 1);
  const std::string header = std::to_string(reflash::CheckNumber(firstRecord)) + ' ' + warning;
  // The + 1 counts the newline. The limit reported is what is left for the warning after the
  // number, the space and the newline.
  if (header.size() + 1 > reflash::kHeaderLineMax)
    return Refuse(
        0, "the warning text is too long: at most " +
               std::to_string(reflash::kHeaderLineMax - 1 - (header.size() - warning.size())) +
               " characters fit");
  MakeResult result{true, header + '\n' + body, {}, {}};

  // Read it back as reflash will: every program byte must land at its own address.
  const auto kfwLines = reflash::SplitLines(result.kfw);
  if (!reflash::FirmwareHeaderProblem(kfwLines).empty())
    return Refuse(0, "the header check does not hold");
  auto image = std::make_unique<reflash::FirmwareImage>();
  if (const auto bad = reflash::LoadFirmwareImage(kfwLines, *image))
    return Refuse(0, "the updater would refuse the file made: line " + std::to_string(bad->line) +
                         ": " + bad->what);
  // Byte k must sit right after the image header, and the image must start at the program's first
  // address.
  for (size_t k = 0; k < program.size(); ++k)
    if (image->startAddress != start || image->bytes[reflash::kImageHeaderSize + k] != program[k])
      return Refuse(0, "the updater would send the byte for " +
                           Hex(start + static_cast<uint32_t>(k), 4) + " elsewhere");

  // Rounds up: 40 bytes make 3 records.
  const size_t records = (program.size() + kRecordBytes - 1) / kRecordBytes;
  result.summary = "the program from " + Hex(start, 4) + " to " +
                   Hex(start + static_cast<uint32_t>(program.size()) - 1, 4) + " (" +
                   std::to_string(program.size()) + " bytes in " + std::to_string(records) +
                   " records)";
  // The summary notes that these areas travel in the file but are not sent by the updater.
  for (const Area* area : {&id, &config})
    if (!area->bytes.empty())
      result.summary += ", " + std::string(area->name) + " (" + std::to_string(area->bytes.size()) +
                        " bytes, not sent by reflash)";
  return result;
}

}  // namespace glacien::mkkfw
