/*
 * Turns a firmware file into the flat image the blocks are cut from. SplitLines cuts the contents
 * into lines. FirmwareHeaderProblem and CheckFirmwareHeader test the first line's check number
 * against the second line and yield its warning text. LoadFirmwareImage then walks the records
 * from the second line on, verifying each one with ParseRecord and writing program bytes into
 * 16-byte slots after the 4-byte image header. The observer, when given, is told where each record
 * went; the ID and configuration areas are listed in the image rather than written into it.
 */
#include "reflash/core/firmware_file.h"

#include <charconv>
#include <cstdio>

#include "reflash/core/kfw_check.h"

namespace glacien::reflash {

namespace {

// One parsed record. dataDigits views the line's text, so it is valid only while that FileLine
// lives.
struct Record {
  uint8_t count = 0;
  uint16_t address = 0;
  uint8_t type = 0;
  std::string_view dataDigits;  // two characters per byte
};

// The mask reduces a char that is negative (where char is signed) to its byte, so the byte 0xE9
// prints as "E9".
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

// Pads the two digits to four with leading zeros so that HexToWord yields just the byte; `two`
// must hold at least two characters, which ParseRecord's length checks ensure before any call.
uint8_t HexByte(std::string_view two) {
  const char digits[4] = {'0', '0', two[0], two[1]};
  return static_cast<uint8_t>(HexToWord(digits));
}

// Empty when the line is a well-formed record; else what is wrong with it.
std::string ParseRecord(const FileLine& line, Record& r) {
  const std::string_view t = line.text;
  // The limit counts the line feed when there is one, so with kRecordLineMax at 49 the text itself
  // may be 48 characters.
  if (t.size() + (line.lineFeed ? 1 : 0) > kRecordLineMax)
    return "the line is longer than " + std::to_string(kRecordLineMax - 1) + " characters";
  if (t.empty() || t[0] != ':') return "a record starts with ':'";
  // Every character after the colon must be an upper-case hex digit. This runs before the length
  // checks, so a bad character is reported even in a short line; lower-case a-f get a hint,
  // because IsHexDigit refuses them.
  for (size_t i = 1; i < t.size(); ++i) {
    if (IsHexDigit(t[i])) continue;
    const bool lower = t[i] >= 'a' && t[i] <= 'f';
    // Printable ASCII is shown quoted; anything else, including bytes at or above 0x80, is shown
    // as its hex value.
    const std::string shown =
        t[i] >= 0x20 && t[i] < 0x7F ? std::string("'") + t[i] + "'" : "byte 0x" + Hex2(t[i]);
    return shown + " in column " + std::to_string(i + 1) + " is not a hex digit" +
           (lower ? " (write hex digits in capitals)" : "");
  }
  // The shortest record is the colon plus count (2), address (4), type (2) and checksum (2), which
  // is 11 characters; with whole bytes the length is always odd.
  if (t.size() < 11 || t.size() % 2 == 0) return "the record is cut short";
  r.count = HexByte(t.substr(1, 2));
  r.address = HexToWord(t.data() + 3);
  r.type = HexByte(t.substr(7, 2));
  // Characters beyond the fixed 11 are data, two per byte: a 43-character line carries (43 - 11) /
  // 2 = 16 bytes.
  const size_t carried = (t.size() - 11) / 2;
  if (carried != r.count)
    return "the record says " + std::to_string(r.count) + " data bytes but carries " +
           std::to_string(carried);
  unsigned sum = 0;
  // Adds every byte from the count through the last data byte; the loop stops before the final two
  // characters, which are the checksum.
  for (size_t i = 1; i + 2 < t.size(); i += 2) sum += HexByte(t.substr(i, 2));
  // The checksum must be the two's complement of the sum's low byte: a sum of 0x1A3 gives 0x100 -
  // 0xA3 = 0x5D, and a sum ending in 00 gives 00 through the final mask.
  const unsigned expected = (0x100 - (sum & 0xFF)) & 0xFF;
  const unsigned given = HexByte(t.substr(t.size() - 2));
  if (given != expected)
    return "the checksum is " + Hex2(given) + " but the record adds up to " + Hex2(expected);
  // Each data record is placed in a single 16-byte slot, so a record with more bytes than
  // kRecordSlot cannot be placed.
  if (r.type == kRecordData && r.count > kRecordSlot)
    return "a data record of " + std::to_string(r.count) + " bytes; at most " +
           std::to_string(kRecordSlot) + " fit the updater's slots";
  // HexToWord later reads exactly four digits from an extended record's data, so exactly two bytes
  // are required.
  if ((r.type == kRecordExtendedLinear || r.type == kRecordExtendedSegment) && r.count != 2)
    return "an extended address record carries 2 bytes, not " + std::to_string(r.count);
  r.dataDigits = t.substr(9, 2 * r.count);
  return {};
}

}  // namespace

// Cuts at each line feed and drops one carriage return right before it. A trailing piece without a
// line feed becomes a line with lineFeed false. Contents ending in a line feed give no empty last
// line, and empty contents give no lines: "A\r\nB" gives {"A", true} and {"B", false}.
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
      // The end > at test keeps the look-behind inside this line; for a line feed at the very
      // start it would otherwise read before the contents. Only one carriage return is removed;
      // any other stays in the text.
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

// Does no validation, so callers must check the digits first. Anything up to '9' is reduced by 48
// and anything above by 55, so 'A' gives 10. Reads exactly four characters: "1A2F" gives 0x1A *
// 256 + 0x2F = 0x1A2F.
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
  if (!FirmwareHeaderProblem(lines).empty()) return std::nullopt;
  const std::string header = lines[0].AsRead();
  // Once the problem check has passed, the header holds a blank, so the substring starts at that
  // blank and keeps the line feed.
  return header.substr(header.find(' '));
}

std::string FirmwareHeaderProblem(const std::vector<FileLine>& lines) {
  constexpr const char* kMakeIt =
      "make a firmware file from the program's Intel HEX file with mkkfw";
  // A file with no contents and one holding only a line feed both count as empty.
  if (lines.empty() || (lines.size() == 1 && lines[0].text.empty()))
    return std::string("the file is empty; ") + kMakeIt;
  // AsRead puts the line feed back, so the header lengths checked here count it.
  const std::string header = lines[0].AsRead();
  if (!header.empty() && header[0] == ':')
    return "it is an Intel HEX file, not a firmware file (.kfw); make a firmware file from it "
           "with mkkfw (mkkfw FILE.hex FILE.kfw)";
  // Longer lines would be read in pieces and the check would add up the wrong text.
  if (header.size() > kHeaderLineMax)
    return "its first line is " + std::to_string(header.size()) + " characters long and the " +
           "updater reads at most " + std::to_string(kHeaderLineMax) +
           ", so it cannot be checked; make the file again with mkkfw and a shorter warning";
  // The check number is the decimal text before the first blank, and from_chars must consume all
  // of it. "12a warning" fails on ptr != end, a value too large for uint32_t fails on ec, and a
  // leading blank fails on blank == 0; with no blank, the range is empty.
  const size_t blank = header.find(' ');
  uint32_t number = 0;
  const char* end = header.data() + (blank == std::string::npos ? 0 : blank);
  const auto [ptr, ec] = std::from_chars(header.data(), end, number);
  if (blank == std::string::npos || blank == 0 || ec != std::errc() || ptr != end)
    return std::string(
               "it does not start with a check number and a warning, so it is not a "
               "firmware file; ") +
           kMakeIt;
  if (lines.size() < 2) return "it holds no records; make it again with mkkfw";
  // The first record is taken as read, with its line feed and without a carriage return, which is
  // the form CheckNumber is defined on.
  const std::string first = lines[1].AsRead();
  if (first.size() > kHeaderLineMax)
    return "its first record is longer than " + std::to_string(kHeaderLineMax) +
           " characters; make the file again with mkkfw";
  if (number != CheckNumber(first))
    return "its check number does not fit its first record: it was changed after it was made "
           "or cut short; get it again from its source or make it again with mkkfw";
  return {};
}

std::string SkippedAreasText(const FirmwareImage& image) {
  bool id = false, config = false;
  for (const SkippedArea& a : image.skipped)
    (a.kind == SkippedArea::Kind::kId ? id : config) = true;
  if (id && config) return "the ID and configuration areas";
  if (id) return "the ID area";
  if (config) return "the configuration area";
  return {};
}

std::optional<ReadProblem> LoadFirmwareImage(const std::vector<FileLine>& lines,
                                             FirmwareImage& image,
                                             const PlacementObserver& observer) {
  // Nothing of an earlier file may travel behind this one's data.
  image.bytes.fill(0);
  image.startAddress = 0;
  image.dataLength = 0;
  image.readPosition = kImageHeaderSize;
  image.skipped.clear();
  if (lines.size() < 2) return ReadProblem{static_cast<int>(lines.size()) + 1, "no records"};

  constexpr const char* kRemake = " (make the file again with mkkfw)";
  // writePos is the image offset of the next record's slot, starting after the 4-byte header;
  // previous is the last record's address, used by the slot rule.
  uint32_t writePos = kImageHeaderSize;
  uint32_t previous = 0;
  uint32_t dataEnd = 0;  // one past the last program byte so far
  bool first = true;
  bool ended = false;
  int areaLine = 0;                // line of the first ID or configuration area, once one was read
  int idLine = 0, configLine = 0;  // where each area was named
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
      if (r.type != kRecordData)
        return problem(i, std::string("the first record must be a data record") + kRemake);
      image.bytes[0] = 0x01;
      image.bytes[1] = static_cast<uint8_t>(a >> 8);
      image.bytes[2] = static_cast<uint8_t>(a & 0xFF);
      image.bytes[3] = 0x02;
      image.startAddress = a;
      // previous is set one slot back so the slot rule leaves the first record in place; with
      // unsigned wrap-around this also holds for an address below 16.
      previous = a - kRecordSlot;
      dataEnd = a;
    }

    if (r.type == kRecordData) {
      if (areaLine != 0)
        return problem(i, "a data record after the ID or configuration area at line " +
                              std::to_string(areaLine) +
                              " would be sent as program data; each area holds one record" +
                              kRemake);
      if (r.count % 2 != 0)
        return problem(i, "an odd number of data bytes (" + std::to_string(r.count) +
                              "); the updater would drop the last one" + kRemake);
      if (a < dataEnd)
        return problem(i, "the record at " + Hex4(a) + " overlaps the data before it, which " +
                              "ends at " + Hex4(dataEnd - 1) + "; records must ascend" + kRemake);
      // The slot rule: a record that starts inside the slot of the one before is moved back by
      // the distance between their addresses, which is right only behind an 8-byte record.
      if (a < previous + kRecordSlot) {
        // After a record placed at offset P, writePos is P + 16. A record d bytes later moves to P
        // + 16 - d, but its address asks for P + d, so only d = 8 matches. From start 0x0000: 16
        // bytes at 0x0000 fill offsets 4-19, 8 bytes at 0x0010 fill 20-27, and writePos becomes
        // 36. A record at 0x0018 lies within 0x10 + 16, so writePos drops by 8 to 28 = 0x18 + 4.
        writePos -= a - previous;
        image.dataLength -= a - previous;
      }
      // A record's own place is its distance from the start address plus the header. Slots are
      // packed end to end, so a gap behind the data before leaves writePos short of that place.
      const uint32_t expected = a - image.startAddress + kImageHeaderSize;
      if (writePos != expected)
        return problem(
            i, "the data for " + Hex4(a) + " would be sent to " +
                   Hex4(image.startAddress + writePos - kImageHeaderSize) +
                   (a > dataEnd ? ": the updater closes up the gap before it (fill the gap, for "
                                  "example with srec_cat's -fill, and make the file again with "
                                  "mkkfw)"
                                : std::string(": records shorter than 16 bytes must be 8 bytes "
                                              "long") +
                                      kRemake));
      // The whole slot counts, not only the bytes it carries. kMaxDataLength is (33000 - 4) / 64 *
      // 64 = 32960, so a slot at data offset 32944 still fits and one at 32960 is refused; this
      // also keeps every write inside bytes.
      if (writePos - kImageHeaderSize + kRecordSlot > kMaxDataLength)
        return problem(i, "the firmware is larger than the " + std::to_string(kMaxDataLength) +
                              " bytes the updater can hold");
      for (size_t k = 0; k < r.count; ++k)
        image.bytes[writePos + k] = HexByte(r.dataDigits.substr(2 * k, 2));
      if (observer)
        observer({static_cast<int>(i) + 1, PlacedRecord::Area::kProgram, r.address, r.count,
                  writePos - static_cast<uint32_t>(kImageHeaderSize)});
      // Every data record advances by a full slot whatever its count. dataEnd uses the real count,
      // for the overlap test.
      image.dataLength += kRecordSlot;
      writePos += kRecordSlot;
      dataEnd = a + r.count;
    } else if (r.type == kRecordExtendedLinear) {
      const uint32_t upper = HexToWord(r.dataDigits.data());
      // The extended record takes the next line as its area's record, so the loop's own increment
      // then moves past both lines.
      if (++i >= lines.size())
        return problem(i - 1, "the file ends inside an extended address area");
      Record area;
      if (std::string bad = ParseRecord(lines[i], area); !bad.empty()) return problem(i, bad);
      // For example, 0x0020 with a record at 0x0000 gives 0x20000 (the ID area), and 0x0030 gives
      // 0x30000 (the configuration area).
      const uint32_t where = upper * 4096 + area.address;
      if ((where != 0x20000u && where != 0x30000u) || area.type != kRecordData)
        return problem(i - 1, "an extended address record for " + Hex4(upper) + "0000" +
                                  " followed by a record at " + Hex4(area.address) +
                                  ": the updater would skip that record and move the data " +
                                  "after it; only one record of the ID area (0020) and one of " +
                                  "the configuration area (0030) may follow the program" + kRemake);
      const bool id = where == 0x20000u;
      // The updater skips a second record of an area as well, and the unit keeps the first.
      int& named = id ? idLine : configLine;
      if (named != 0)
        return problem(i - 1,
                       std::string(id ? "the ID area (0020)" : "the configuration area (0030)") +
                           " is named again after line " + std::to_string(named) +
                           "; only one record of the ID area (0020) and one of the " +
                           "configuration area (0030) may follow the program" + kRemake);
      named = static_cast<int>(i) + 1;
      if (areaLine == 0) areaLine = static_cast<int>(i) + 1;
      // The area's bytes are never copied into the image; only its kind, line and byte count are
      // kept, for SkippedAreasText.
      image.skipped.push_back({id ? SkippedArea::Kind::kId : SkippedArea::Kind::kConfig,
                               static_cast<int>(i) + 1, area.count});
      if (observer)
        observer({static_cast<int>(i) + 1,
                  id ? PlacedRecord::Area::kId : PlacedRecord::Area::kConfig, area.address,
                  area.count, 0});
      // previous takes the area record's address, and the test after the branches leaves it so.
      previous = area.address;
    } else if (r.type == kRecordEndOfFile) {
      ended = true;
    } else if (r.type == kRecordExtendedSegment && HexToWord(r.dataDigits.data()) != 0) {
      return problem(i,
                     "an extended segment address record; the updater ignores it and would "
                     "send the data after it to the wrong place" +
                         std::string(kRemake));
    }
    if (r.type != kRecordExtendedLinear) previous = a;
    first = false;
  }
  // A missing end-of-file record is reported at the file's last line.
  if (!ended)
    return problem(lines.size() - 1,
                   "the file does not end with an end-of-file record; it may be cut short");
  return std::nullopt;
}

}  // namespace glacien::reflash
