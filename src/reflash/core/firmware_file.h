#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glacien::reflash {

inline constexpr size_t kImageSize = 33000;
inline constexpr size_t kImageHeaderSize = 4;
inline constexpr size_t kBlockDataSize = 64;
// Blocks are cut 64 bytes at a time, so the last one may reach 63 bytes past the data.
inline constexpr uint32_t kMaxDataLength =
    (kImageSize - kImageHeaderSize) / kBlockDataSize * kBlockDataSize;
// Longest lines, line feed included: the header pair and a record.
inline constexpr size_t kHeaderLineMax = 78;
inline constexpr size_t kRecordLineMax = 49;
// Each data record is given a 16-byte slot in the image.
inline constexpr uint32_t kRecordSlot = 16;
inline constexpr uint16_t kIdAreaUpper = 0x0020;
inline constexpr uint16_t kConfigAreaUpper = 0x0030;

inline constexpr uint8_t kRecordData = 0x00;
inline constexpr uint8_t kRecordEndOfFile = 0x01;
inline constexpr uint8_t kRecordExtendedSegment = 0x02;
inline constexpr uint8_t kRecordExtendedLinear = 0x04;

// An area of the file the updater recognises but does not send (the unit's boot firmware takes
// program memory only).
struct SkippedArea {
  enum class Kind { kId, kConfig };
  Kind kind = Kind::kId;
  int line = 0;  // of the area's data record
  uint8_t byteCount = 0;
};

// The flat program image the blocks are cut from. Bytes 0-3 are {0x01, start high, start low,
// 0x02}; program data follows, and zeros behind it up to the end of the last block.
struct FirmwareImage {
  std::array<uint8_t, kImageSize> bytes{};
  uint32_t startAddress = 0;
  uint32_t readPosition = 0;
  uint32_t dataLength = 0;
  std::vector<SkippedArea> skipped;
};
// "the ID and configuration areas", or empty when the file had neither.
std::string SkippedAreasText(const FirmwareImage& image);

// One line of a firmware file. A carriage return before the line feed is dropped, so a file
// reads the same whichever system wrote it.
struct FileLine {
  std::string text;  // without the line end
  bool lineFeed = false;
  std::string AsRead() const { return lineFeed ? text + '\n' : text; }
};
std::vector<FileLine> SplitLines(std::string_view contents);

// Four hex characters, high byte first. Only '0'-'9' and 'A'-'F' are hex digits here.
uint16_t HexToWord(const char* c);
bool IsHexDigit(char c);

// The check on lines 1 and 2; gives the warning text of line 1 (from its first blank to its
// end, line feed included) when the check number fits line 2.
std::optional<std::string> CheckFirmwareHeader(const std::vector<FileLine>& lines);
// Why the check fails, in words for the user with what to do; empty when it holds.
std::string FirmwareHeaderProblem(const std::vector<FileLine>& lines);

struct ReadProblem {
  int line = 0;  // 1-based line of the firmware file
  std::string what;
};

// Where the reader put each record, for checks that compare it with what the HEX file means.
struct PlacedRecord {
  enum class Area { kProgram, kId, kConfig };
  int line = 0;
  Area area = Area::kProgram;
  uint16_t address = 0;
  uint8_t byteCount = 0;
  uint32_t imageOffset = 0;  // kProgram only
};
using PlacementObserver = std::function<void(const PlacedRecord&)>;

// Reads the records from line 2 on into `image`, which starts empty. Every record is verified
// (record mark, hex digits, length, checksum), every program byte must land at its own address
// and the file must end with an end-of-file record; the first problem is returned and the image
// is then not to be used.
std::optional<ReadProblem> LoadFirmwareImage(const std::vector<FileLine>& lines,
                                             FirmwareImage& image,
                                             const PlacementObserver& observer = {});

}  // namespace glacien::reflash
