/*
 * Tests mkkfw, which turns an Intel HEX file into a firmware file. MakeKfw works in memory and
 * returns ok with a summary and the file text, or an error. Each file it makes is read back
 * through reflash's header check and image loader, so tests compare the program with the bytes
 * reflash would send. MakeFirmwareFile is the file front end: tests check its messages and exit
 * status, that it refuses to write over its input under any path, that it replaces an output link,
 * and what it reports when it cannot write.
 */
#include "tools/mkkfw/make_kfw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>

#include "reflash/core/firmware_file.h"
#include "reflash/fixtures.h"
#include "support/temp_dir.h"
#include "tools/mkkfw/mkkfw_command.h"

namespace glacien::mkkfw {
namespace {

using namespace reflash::testing;
namespace fs = std::filesystem;

std::string Hex(const std::vector<std::string>& records) {
  std::string text;
  for (const auto& r : records) text += r + "\n";
  return text;
}

// The program bytes reflash would send from the file mkkfw made.
std::vector<uint8_t> Sent(const std::string& kfw, uint32_t& start) {
  auto image = std::make_unique<reflash::FirmwareImage>();
  const auto lines = reflash::SplitLines(kfw);
  EXPECT_EQ(reflash::FirmwareHeaderProblem(lines), "");
  const auto bad = reflash::LoadFirmwareImage(lines, *image);
  EXPECT_FALSE(bad) << bad->line << ": " << bad->what;
  start = image->startAddress;
  return {image->bytes.begin() + 4, image->bytes.begin() + 4 + image->dataLength};
}

TEST(Mkkfw, TakesAnyValidHexOfTheProgramAndWritesSixteenByteRecords) {
  const auto program4k = Binary("program_4k.bin");
  // Records of 7, 9 and 16 bytes in small letters, after an extended address record of 0.
  const auto mixedData = Counting(32, 0x40);
  std::string mixed =
      Hex({Record(0, 4, {0, 0}), Record(0x0800, 0, {mixedData.begin(), mixedData.begin() + 7}),
           Record(0x0807, 0, {mixedData.begin() + 7, mixedData.begin() + 16}),
           Record(0x0810, 0, {mixedData.begin() + 16, mixedData.end()}),
           Record(0, 5, {0, 0, 0x08, 0}), EndRecord()});
  // Everything is lowercased, record marks and checksums too, which reflash itself would refuse.
  std::transform(mixed.begin(), mixed.end(), mixed.begin(), ::tolower);
  const struct {
    const char* name;
    std::string hex;
    std::vector<uint8_t> program;
    const char* summary;
  } cases[] = {
      {"srec_cat's default output", HexFixture("srec_default.hex"), program4k,
       "the program from 0800 to 17FF (4096 bytes in 256 records)"},
      {"objcopy", HexFixture("contiguous_objcopy.hex"), program4k,
       "the program from 0800 to 17FF (4096 bytes in 256 records)"},
      {"objcopy with ID and configuration sections", HexFixture("sections_objcopy.hex"),
       Binary("program_1000.bin"),
       "the program from 0800 to 0BE7 (1000 bytes in 63 records), the ID area (8 bytes, not "
       "sent by reflash), the configuration area (14 bytes, not sent by reflash)"},
      {"mixed lengths, small letters", mixed, mixedData,
       "the program from 0800 to 081F (32 bytes in 2 records)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MakeResult made = MakeKfw(c.hex, "Do not unplug.");
    ASSERT_TRUE(made.ok) << made.error;
    EXPECT_EQ(made.summary, c.summary);
    EXPECT_EQ(reflash::CheckFirmwareHeader(reflash::SplitLines(made.kfw)), " Do not unplug.\n");
    uint32_t start = 0;
    const auto sent = Sent(made.kfw, start);
    EXPECT_EQ(start, 0x0800u);
    ASSERT_GE(sent.size(), c.program.size());
    EXPECT_TRUE(std::equal(c.program.begin(), c.program.end(), sent.begin()));
    const auto lines = reflash::SplitLines(made.kfw);
    // lines[0] is the header; every program record but the last must be a full 16 bytes, and the
    // last may be short, as with 1000 bytes in 63 records.
    const size_t programRecords = (c.program.size() + 15) / 16;
    for (size_t i = 1; i < programRecords; ++i) EXPECT_EQ(lines[i].text.substr(0, 3), ":10");
  }
}

// An area given in pieces goes out as its one record: the updater refuses an area named twice.
TEST(Mkkfw, NamesEachAreaOnceWhateverTheInputSplitItInto) {
  // The ID area arrives as two pieces, 1 2 at offset 0 and 3 4 at offset 2, with a configuration
  // record between them.
  const std::string hex =
      Hex({Record(0x0800, 0, Counting(16, 0)), Record(0, 4, {0x00, 0x20}), Record(0, 0, {1, 2}),
           Record(0, 4, {0x00, 0x30}), Record(0, 0, {7, 8}), Record(0, 4, {0x00, 0x20}),
           Record(2, 0, {3, 4}), EndRecord()});
  const MakeResult made = MakeKfw(hex, "w");
  ASSERT_TRUE(made.ok) << made.error;
  const auto lines = reflash::SplitLines(made.kfw);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const auto& l) {
                            return l.text == Record(0, 4, {0x00, 0x20});
                          }),
            1);
  // The two pieces come out joined into one four-byte record.
  EXPECT_NE(made.kfw.find(Record(0, 0, {1, 2, 3, 4})), std::string::npos) << made.kfw;
  uint32_t start = 0;
  EXPECT_EQ(Sent(made.kfw, start), Counting(16, 0));
}

TEST(Mkkfw, RefusesInputTheUpdaterWouldSendWronglyNamingTheLineAndWhatToDo) {
  const std::string a = Record(0x0800, 0, Counting(16, 0));
  std::string badSum = a;
  badSum.back() = badSum.back() == '0' ? '1' : '0';
  struct Case {
    const char* name;
    std::string hex;
    std::string warning;
    const char* says;  // the start of the message
  };
  const Case cases[] = {
      {"a gap (srec_cat)", HexFixture("gap_srec.hex"), "w",
       "line 7: the data for 0900 leaves a gap in the program after 085F; the updater would "
       "close it up (fill it, for example with srec_cat's -fill 0xFF 0x0860 0x0900)"},
      {"odd length", Hex({Record(0x0800, 0, Counting(15, 0)), EndRecord()}), "w",
       "line 1: the program ends after an odd number of bytes (15)"},
      {"address written twice", Hex({a, Record(0x0808, 0, Counting(8, 0)), EndRecord()}), "w",
       "line 2: address 0808 is also written by line 1"},
      {"above 64 KiB", Hex({a, Record(0, 4, {0x00, 0x01}), Record(0, 0, {1, 2}), EndRecord()}), "w",
       "line 3: data at 010000"},
      {"ID area too long",
       Hex({a, Record(0, 4, {0x00, 0x20}), Record(0, 0, Counting(16, 0)), Record(0x10, 0, {3, 4}),
            EndRecord()}),
       "w", "line 3: the ID area holds 18 bytes"},
      {"ID area not at its start",
       Hex({a, Record(0, 4, {0x00, 0x20}), Record(0x10, 0, {3, 4}), EndRecord()}), "w",
       "line 3: the ID area must start at 200000"},
      {"no program", Hex({Record(0, 4, {0x00, 0x20}), Record(0, 0, {3, 4}), EndRecord()}), "w",
       "the HEX file holds no program data"},
      {"no end record", Hex({a}), "w", "the HEX file has no end-of-file record"},
      {"checksum", Hex({badSum, EndRecord()}), "w", "line 1: the record's checksum"},
      {"long warning", Hex({a, EndRecord()}), std::string(70, 'w'), "the warning text is too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MakeResult made = MakeKfw(c.hex, c.warning);
    EXPECT_FALSE(made.ok);
    // rfind with position 0 only matches at the start, so the message must begin with the expected
    // text.
    EXPECT_EQ(made.error.rfind(c.says, 0), 0u) << made.error;
  }
}

struct RunResult {
  int status;
  std::string out, err;
};
// Runs the file front end with warning text "w" and returns the exit status with everything
// written to standard output and standard error.
RunResult RunMkkfw(const fs::path& in, const fs::path& out) {
  std::ostringstream o, e;
  const int status = MakeFirmwareFile(in.string(), out.string(), "w", o, e);
  return {status, o.str(), e.str()};
}

TEST(MkkfwFile, SaysWhatItWroteAndNeverOverwritesItsInputOrFollowsALink) {
  testing::TempDir dir;
  const std::string hex = HexFixture("contiguous_objcopy.hex");
  testing::WriteFileBytes(dir / "a.hex", hex);
  fs::create_directory(dir / "sub");
  // A hard link is a second name for the input file, which a comparison of path strings would not
  // catch.
  fs::create_hard_link(dir / "a.hex", dir / "b.hex");

  RunResult run = RunMkkfw(dir / "a.hex", dir / "a.kfw");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "mkkfw: wrote " + (dir / "a.kfw").string() +
                         ": the program from 0800 to 17FF (4096 bytes in 256 records)\n");
  EXPECT_EQ(testing::ReadFileBytes(dir / "a.kfw"), MakeKfw(hex, "w").kfw);

  // The input is named three ways: directly, through sub/.., and through the hard link. Each must
  // be refused with status 2 and leave the input as it was.
  for (const fs::path& same : {dir / "a.hex", dir / "sub" / ".." / "a.hex", dir / "b.hex"}) {
    SCOPED_TRACE(same.string());
    run = RunMkkfw(dir / "a.hex", same);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("is the input file"), std::string::npos) << run.err;
    EXPECT_EQ(testing::ReadFileBytes(dir / "a.hex"), hex);
  }

  // An output that is a link is replaced, and the file it pointed to is left alone.
  testing::WriteFileBytes(dir / "other", "keep me");
#ifdef _WIN32
  // Making a link needs a privilege on Windows: an existing file stands in for it.
  testing::WriteFileBytes(dir / "link.kfw", "old");
#else
  // The output name is a symbolic link to a file that must survive the write.
  fs::create_symlink(dir / "other", dir / "link.kfw");
#endif
  run = RunMkkfw(dir / "a.hex", dir / "link.kfw");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(testing::ReadFileBytes(dir / "other"), "keep me");
  // The link itself is replaced by a plain file holding the output.
  EXPECT_FALSE(fs::is_symlink(dir / "link.kfw"));
  EXPECT_EQ(testing::ReadFileBytes(dir / "link.kfw"), MakeKfw(hex, "w").kfw);

  // Where it cannot write, the message names the file asked for, never a temporary one, and
  // nothing is left behind.
  for (const fs::path& target : {dir / "missing" / "x.kfw", dir / "sub"}) {
    SCOPED_TRACE(target.string());
    run = RunMkkfw(dir / "a.hex", target);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("mkkfw: cannot write '" + target.string() + "': ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find(".tmp"), std::string::npos) << run.err;
  }
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 6u);  // a.hex b.hex a.kfw sub other link.kfw
}

}  // namespace
}  // namespace glacien::mkkfw
