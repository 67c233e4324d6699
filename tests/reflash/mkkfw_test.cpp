#include "tools/mkkfw/make_kfw.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "reflash/core/firmware_file.h"
#include "reflash/fixtures.h"

namespace glacien::mkkfw {
namespace {

using namespace reflash::testing;

std::string Hex(const std::vector<std::string>& records) {
  std::string text;
  for (const auto& r : records) text += r + "\n";
  return text;
}

TEST(Mkkfw, WritesTheCheckedHeaderThenTheRecordsInCapitals) {
  const std::string hex = HexFixture("sections_objcopy.hex");
  const MakeResult made = MakeKfw(hex, "Do not unplug.");
  ASSERT_TRUE(made.ok) << made.error;
  const auto lines = reflash::SplitLines(made.kfw);
  const auto warning = reflash::CheckFirmwareHeader(lines);
  ASSERT_TRUE(warning);
  EXPECT_EQ(*warning, " Do not unplug.\n");
  const auto input = reflash::SplitLines(hex);
  ASSERT_EQ(lines.size(), input.size() + 1);
  for (size_t i = 0; i < input.size(); ++i) EXPECT_EQ(lines[i + 1].text, input[i].text);

  std::string lower = Hex({Record(0x0800, 0, {0xAB, 0xCD}), EndRecord()});
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  const MakeResult fromLower = MakeKfw(lower, "x");
  ASSERT_TRUE(fromLower.ok) << fromLower.error;
  EXPECT_NE(fromLower.kfw.find(Record(0x0800, 0, {0xAB, 0xCD})), std::string::npos);
}

TEST(Mkkfw, RefusesInputTheUpdaterWouldSendWronglyNamingTheLine) {
  const std::string a = Record(0x0800, 0, Counting(16, 0));
  const std::string srecDefault = Hex({Record(0, 4, {0, 0}), a, EndRecord()});
  std::string badSum = a;
  badSum.back() = badSum.back() == '0' ? '1' : '0';
  struct Case {
    const char* name;
    std::string hex;
    std::string warning;
    const char* says;  // the start of the message
  };
  const Case cases[] = {
      {"a gap (srec_cat)", HexFixture("gap_srec.hex"), "w", "line 7: the data for 0900"},
      {"odd byte count", Hex({Record(0x0800, 0, Counting(15, 0)), EndRecord()}), "w",
       "line 1: an odd number"},
      {"leading extended address record", srecDefault, "w", "line 1: the first record"},
      {"address written twice", Hex({a, Record(0x0808, 0, Counting(8, 0)), EndRecord()}), "w",
       "line 2: address 0808 is also written by line 1"},
      {"above 64 KiB", Hex({a, Record(0, 4, {0x00, 0x01}), Record(0, 0, {1, 2}), EndRecord()}), "w",
       "line 3: data at 010000"},
      {"two ID records",
       Hex({a, Record(0, 4, {0x00, 0x20}), Record(0, 0, {1, 2}), Record(0x10, 0, {3, 4}),
            EndRecord()}),
       "w", "line 4: the ID and configuration areas"},
      {"no end record", Hex({a}), "w", "the HEX file has no end-of-file record"},
      {"checksum", Hex({badSum, EndRecord()}), "w", "line 1: the record's checksum"},
      {"long warning", Hex({a, EndRecord()}), std::string(70, 'w'), "the warning text is too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MakeResult made = MakeKfw(c.hex, c.warning);
    EXPECT_FALSE(made.ok);
    EXPECT_EQ(made.error.rfind(c.says, 0), 0u) << made.error;
  }
}

}  // namespace
}  // namespace glacien::mkkfw
