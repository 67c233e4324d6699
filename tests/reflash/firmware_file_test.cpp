#include "reflash/core/firmware_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "reflash/fixtures.h"

namespace glacien::reflash {
namespace {

using namespace testing;

// Data returns the dataLength bytes that follow the image header, which are what the blocks are
// cut from.
struct Loaded {
  std::unique_ptr<FirmwareImage> image = std::make_unique<FirmwareImage>();
  std::optional<ReadProblem> problem;
  std::vector<uint8_t> Data() const {
    return {image->bytes.begin() + kImageHeaderSize,
            image->bytes.begin() + kImageHeaderSize + image->dataLength};
  }
};

// The records of a HEX file behind a header line, read as reflash reads them.
Loaded LoadHex(const std::string& hex) {
  std::vector<FileLine> lines{{"0 header", true}};
  for (auto& l : SplitLines(hex)) lines.push_back(l);
  Loaded out;
  out.problem = LoadFirmwareImage(lines, *out.image);
  return out;
}

Loaded LoadRecords(const std::vector<std::string>& records) {
  std::string hex;
  for (const auto& r : records) hex += r + "\n";
  return LoadHex(hex);
}

TEST(FirmwareReader, PacksWhatObjcopyAndSrecCatWrote) {
  const auto program4k = Binary("program_4k.bin");
  auto program1000 = Binary("program_1000.bin");
  // 1000 bytes end in an 8-byte record, which still takes a 16-byte slot.
  const uint32_t slots1000 = 1008;
  struct Case {
    const char* file;
    std::vector<uint8_t> data;  // what the image must start with
    uint32_t dataLength;
    const char* notSent;
  };
  const Case cases[] = {
      {"contiguous_objcopy.hex", program4k, 4096, ""},
      {"contiguous_srec.hex", program4k, 4096, ""},
      // The ID and configuration sections are recognised and not sent.
      {"sections_objcopy.hex", program1000, slots1000, "the ID and configuration areas"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Loaded loaded = LoadHex(HexFixture(c.file));
    // The problem's line and text are only printed when the assertion fails, that is, when a
    // problem is present.
    ASSERT_FALSE(loaded.problem) << loaded.problem->line << ": " << loaded.problem->what;
    EXPECT_EQ(loaded.image->startAddress, 0x0800u);
    // Data starts at offset 4, behind a header of 01, the start address high and low (08 00), and
    // 02.
    EXPECT_EQ(loaded.image->readPosition, 4u);
    EXPECT_EQ(loaded.image->dataLength, c.dataLength);
    const std::vector<uint8_t> header(loaded.image->bytes.begin(), loaded.image->bytes.begin() + 4);
    EXPECT_EQ(header, (std::vector<uint8_t>{0x01, 0x08, 0x00, 0x02}));
    const auto data = loaded.Data();
    ASSERT_GE(data.size(), c.data.size());
    EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), data.begin()));
    // The slot behind a short last record is sent as zeros.
    EXPECT_TRUE(std::all_of(data.begin() + static_cast<long>(c.data.size()), data.end(),
                            [](uint8_t b) { return b == 0; }));
    // The skipped ID and configuration areas are named in this text, and it is empty when nothing
    // was skipped.
    EXPECT_EQ(SkippedAreasText(*loaded.image), c.notSent);
  }
}

TEST(FirmwareReader, PlacesEveryByteAtItsAddressUnderTheSlotRule) {
  // Two 8-byte records in a row: the second lies right behind the first.
  auto loaded = LoadRecords(
      {Record(0x1000, 0, Counting(8, 0x10)), Record(0x1008, 0, Counting(8, 0x20)), EndRecord()});
  ASSERT_FALSE(loaded.problem) << loaded.problem->what;
  // The second record starts at offset 8, and as the last record its 8 bytes still take a 16-byte
  // slot: 8 + 16 = 24.
  EXPECT_EQ(loaded.image->dataLength, 24u);
  EXPECT_EQ(loaded.image->bytes[4 + 8], 0x20);

  // An 8-byte record, then the next slot: the 8 bytes between are sent as zeros.
  loaded = LoadRecords(
      {Record(0x1000, 0, Counting(8, 0x10)), Record(0x1010, 0, Counting(16, 0x40)), EndRecord()});
  ASSERT_FALSE(loaded.problem) << loaded.problem->what;
  // Offsets 8 to 15 lie between the short record and the next slot at 1010, so they stay zero.
  EXPECT_EQ(loaded.image->bytes[4 + 8], 0x00);
  EXPECT_EQ(loaded.image->bytes[4 + 16], 0x40);
  EXPECT_EQ(loaded.image->dataLength, 32u);
}

TEST(FirmwareReader, EveryUpdateStartsFromAnEmptyImage) {
  std::vector<std::string> longer;
  // Sixteen full records from 0800 to 08FF (256 bytes), then an ID area that is skipped, so the
  // image holds data and a skipped entry.
  for (uint16_t a = 0x0800; a < 0x0900; a += 16) longer.push_back(Record(a, 0, Counting(16, 0x80)));
  longer.push_back(Record(0, 4, {0x00, 0x20}));
  longer.push_back(Record(0, 0, Counting(8, 1)));
  longer.push_back(EndRecord());
  Loaded loaded = LoadRecords(longer);
  ASSERT_FALSE(loaded.problem) << loaded.problem->what;

  std::vector<FileLine> shorter{{"0 header", true}};
  for (auto& l : SplitLines(Record(0x0800, 0, Counting(8, 0x11)) + "\n" + EndRecord() + "\n"))
    shorter.push_back(l);
  // Loads into the same image; the second file must leave no trace of the first.
  ASSERT_FALSE(LoadFirmwareImage(shorter, *loaded.image));
  // A single 8-byte record still takes a 16-byte slot.
  EXPECT_EQ(loaded.image->dataLength, 16u);
  // The last block carries the 64 bytes from the data on: nothing of the first file in them.
  EXPECT_TRUE(std::all_of(loaded.image->bytes.begin() + 4 + 8, loaded.image->bytes.begin() + 4 + 64,
                          [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(loaded.image->skipped.empty());
}

TEST(FirmwareReader, TheCheckHoldsForUnixAndWindowsLineEndsAndFailsOnAChangedFirstRecord) {
  const std::vector<std::string> records{Record(0x0800, 0, Counting(16, 1)), EndRecord()};
  for (const char* eol : {"\n", "\r\n"}) {
    // The warning text comes back with its leading space and a plain LF, whichever line end the
    // file used.
    const auto warning = CheckFirmwareHeader(SplitLines(Kfw(records, eol)));
    ASSERT_TRUE(warning) << "line end " << (eol[0] == '\r' ? "CRLF" : "LF");
    EXPECT_EQ(*warning, " Careful now.\n");
  }
  std::string changed = Kfw(records);
  changed[changed.find(":10") + 12] ^= 0x01;  // one data digit of line 2
  // Changing the first record breaks its check number.
  EXPECT_FALSE(CheckFirmwareHeader(SplitLines(changed)));
  // There is no space after the number, so the warning text has no start.
  EXPECT_FALSE(CheckFirmwareHeader(SplitLines("12345\n" + records[0] + "\n")));  // no blank
  // The line does not start with a number.
  EXPECT_FALSE(CheckFirmwareHeader(SplitLines("x12 Careful\n" + records[0] + "\n")));
  // A header line too long for the reader's buffer would be read in two pieces.
  const std::string longLine = Kfw(records).substr(0, Kfw(records).find(' ')) + " " +
                               std::string(70, 'w') + "\n" + records[0] + "\n";
  EXPECT_FALSE(CheckFirmwareHeader(SplitLines(longLine)));
}

TEST(FirmwareReader, AFailedCheckSaysWhatIsWrongAndWhatToDo) {
  const std::vector<std::string> records{Record(0x0800, 0, Counting(16, 1)), EndRecord()};
  const std::string good = Kfw(records);
  std::string changed = good;
  changed[changed.find(":10") + 12] ^= 0x01;
  const std::string hex = records[0] + "\n" + records[1] + "\n";
  const std::string longWarning = "1234567 " + std::string(80, 'w') + "\n" + hex;
  const struct {
    const char* name;
    std::string text;
    const char* says;
  } cases[] = {
      {"empty", "", "the file is empty"},
      {"Intel HEX", hex, "an Intel HEX file, not a firmware file (.kfw); make a firmware file"},
      {"long header", longWarning, "its first line is 89 characters long"},
      {"no check number", "Careful\n" + hex, "does not start with a check number"},
      {"changed", changed, "was changed after it was made"},
  };
  EXPECT_EQ(FirmwareHeaderProblem(SplitLines(good)), "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string problem = FirmwareHeaderProblem(SplitLines(c.text));
    EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
    EXPECT_NE(problem.find("mkkfw"), std::string::npos) << problem;
  }
}

TEST(FirmwareReader, RefusesDamagedFilesNamingTheLine) {
  const std::string good = Record(0x0800, 0, Counting(16, 0));
  std::string badSum = Record(0x0810, 0, Counting(16, 0x10));
  // Flipping the last digit makes the checksum wrong whatever its value was.
  badSum.back() = badSum.back() == '0' ? '1' : '0';
  std::string lower = Record(0x0810, 0, {0xAB, 0xCD});
  // Index 9 is the first data digit: ':' at 0, count at 1 and 2, address at 3 to 6, type at 7 and
  // 8.
  lower[9] = 'a';
  std::vector<std::string> tooBig;
  // One 16-byte record more than the image holds; it is refused at record kMaxDataLength / 16,
  // which is line kMaxDataLength / 16 + 2.
  for (uint32_t a = 0; a < kMaxDataLength + 16; a += 16)
    tooBig.push_back(Record(static_cast<uint16_t>(a), 0, Counting(16, 0)));
  tooBig.push_back(EndRecord());
  struct Case {
    const char* name;
    std::vector<std::string> records;
    int line;  // of the firmware file, header = 1
    const char* says;
  };
  // Line length is 1 + 2 × (count + 5). A 19-byte record is 49 characters, past the 48 the reader
  // takes, while an 18-byte record is 47 characters, which fits but is over the 16-byte limit.
  const Case cases[] = {
      {"checksum", {good, badSum, EndRecord()}, 3, "checksum"},
      {"lowercase digit", {good, lower, EndRecord()}, 3, "capitals"},
      {"illegal character", {good, ":02081000AB+D00", EndRecord()}, 3, "not a hex digit"},
      {"no record mark", {good, "02081000ABCD76", EndRecord()}, 3, "starts with ':'"},
      {"count and length differ", {good, ":04081000ABCD74", EndRecord()}, 3, "carries 2"},
      {"longer than the buffer",
       {good, Record(0x0810, 0, Counting(19, 0)), EndRecord()},
       3,
       "longer than 48"},
      {"more than 16 bytes",
       {good, Record(0x0810, 0, Counting(18, 0)), EndRecord()},
       3,
       "at most 16"},
      {"cut short", {good, Record(0x0810, 0, Counting(16, 0))}, 3, "end-of-file"},
      {"record after the end", {good, EndRecord(), good}, 4, "follows the end-of-file"},
      {"descending", {good, Record(0x0700, 0, Counting(16, 0)), EndRecord()}, 3, "ascend"},
      {"overlap", {good, Record(0x0808, 0, Counting(8, 0)), EndRecord()}, 3, "overlaps"},
      {"a gap",
       {good, Record(0x0820, 0, Counting(16, 0)), EndRecord()},
       3,
       "the data for 0820 would be sent to 0810: the updater closes up the gap"},
      {"short record not 8 long",
       {Record(0x0800, 0, Counting(12, 0)), Record(0x080C, 0, Counting(16, 0)), EndRecord()},
       3,
       "must be 8 bytes long"},
      {"odd byte count",
       {Record(0x0800, 0, Counting(15, 0)), Record(0x0810, 0, Counting(2, 0)), EndRecord()},
       2,
       "an odd number of data bytes (15)"},
      {"extended address not an area",
       {good, Record(0, 4, {0x00, 0x01}), Record(0x0010, 0, Counting(16, 0)), EndRecord()},
       3,
       "would skip that record"},
      {"an area above the configuration area",
       {good, Record(0, 4, {0x00, 0x40}), Record(0, 0, {1, 2}), EndRecord()},
       3,
       "would skip that record"},
      {"the ID area named twice",
       {good, Record(0, 4, {0x00, 0x20}), Record(0, 0, {1, 2}), Record(0, 4, {0x00, 0x20}),
        Record(0, 0, {3, 4}), EndRecord()},
       5,
       "the ID area (0020) is named again after line 4"},
      {"the configuration area named twice",
       {good, Record(0, 4, {0x00, 0x30}), Record(0, 0, {1, 2}), Record(0, 4, {0x00, 0x20}),
        Record(0, 0, {5, 6}), Record(0, 4, {0x00, 0x30}), Record(0, 0, {3, 4}), EndRecord()},
       7,
       "the configuration area (0030) is named again after line 4"},
      {"second line of the ID area",
       {good, Record(0, 4, {0x00, 0x20}), Record(0, 0, {1, 2}), Record(0x10, 0, {3, 4}),
        EndRecord()},
       5,
       "would be sent as program data"},
      {"extended segment address",
       {good, Record(0, 2, {0x10, 0x00}), Record(0x0810, 0, Counting(16, 0)), EndRecord()},
       3,
       "extended segment"},
      {"first record not data", {Record(0, 4, {0, 0}), good, EndRecord()}, 2, "first record"},
      {"larger than the image", tooBig, static_cast<int>(kMaxDataLength / 16) + 2, "larger"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Loaded loaded = LoadRecords(c.records);
    ASSERT_TRUE(loaded.problem);
    EXPECT_EQ(loaded.problem->line, c.line);
    EXPECT_NE(loaded.problem->what.find(c.says), std::string::npos) << loaded.problem->what;
  }
}

TEST(FirmwareReader, TheLargestFileThatFitsIsReadToTheLastByte) {
  std::vector<std::string> records;
  for (uint32_t a = 0; a < kMaxDataLength; a += 16)
    records.push_back(Record(static_cast<uint16_t>(a), 0, Counting(16, static_cast<uint8_t>(a))));
  records.push_back(EndRecord());
  const Loaded loaded = LoadRecords(records);
  ASSERT_FALSE(loaded.problem) << loaded.problem->what;
  EXPECT_EQ(loaded.image->dataLength, kMaxDataLength);
  // The last byte sits at offset kMaxDataLength - 1 and holds that offset's low byte, proving that
  // nothing was cut.
  EXPECT_EQ(loaded.image->bytes[4 + kMaxDataLength - 1], static_cast<uint8_t>(kMaxDataLength - 1));
}

TEST(FirmwareReader, HexToWordReadsCapitalsOnly) {
  EXPECT_EQ(HexToWord("0800"), 0x0800);
  EXPECT_EQ(HexToWord("FFC0"), 0xFFC0);
  // 'b' is 98, and 98 - 55 = 43 stands in for its digit, giving 0xA500 + 43 × 16.
  EXPECT_EQ(HexToWord("A5b0"), 0xA500 + ('b' - 55) * 16);  // a small letter decodes wrongly
}

// The fuzzer's seeds in the ordinary (and sanitizer) build; the fuzz input tests replay them and
// every kept regression through the fuzzer's own checks as well.
TEST(FirmwareReader, FuzzInputsAreReadOrRefusedWithinTheImage) {
  int files = 0;
  for (const char* dir : {"/corpus/firmware_reader"}) {
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(GLACIEN_FUZZ_DIR) + dir)) {
      SCOPED_TRACE(entry.path().string());
      ++files;
      const auto lines = SplitLines(ReadText(entry.path().string()));
      auto image = std::make_unique<FirmwareImage>();
      if (const auto problem = LoadFirmwareImage(lines, *image)) {
        EXPECT_GE(problem->line, 1);
        EXPECT_LE(problem->line, static_cast<int>(lines.size()) + 1);
      } else {
        EXPECT_LE(image->dataLength, kMaxDataLength);
      }
    }
  }
  // An empty or missing corpus directory would let the test pass without checking anything.
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace glacien::reflash
