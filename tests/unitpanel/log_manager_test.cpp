/*
 * Checks LogManager, which writes PromData records as tab-separated, CRLF-ended lines to a log
 * file and cuts that file down to a byte budget. A file that does not exist yet gets a header line
 * and a line holding one space before its first record; an existing file gets only the record.
 * Trimming keeps that head and as many of the newest whole records as fit. File access goes
 * through a LogFiles object, here either the native one or a counting wrapper that fails the test
 * on any whole-file read. FakeTimestamp takes the place of the formatter so that expected lines
 * are fixed text, and FormatTimestamp is tested on its own with the classic locale.
 */
#include "unitpanel/core/log_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/utf8_path.h"
#include "support/native_log_files.h"
#include "support/temp_dir.h"

namespace glacien::unitpanel {
namespace {

using glacien::testing::ReadFileBytes;
using glacien::testing::TempDir;
using glacien::testing::WriteFileBytes;

// Spelled out here rather than built, so that a wrong title or a missing TAB shows.
const std::string kHeader =
    "Timestamp\tCpu speed\tCpu load\tRear fan\tFront fan\tDisplay line 1\tDisplay line 2\t"
    "Display interval\tWarning handling\tBoot temp\tHeater effect\tOperation hours\t"
    "Sensor 1\tSensor 1Sensor temp\tSensor 1Sensor alarm value\tSensor 1Sensor shutdown value\t"
    "Sensor 1Higher/Lower\t"
    "Sensor 2\tSensor 2Sensor temp\tSensor 2Sensor alarm value\tSensor 2Sensor shutdown value\t"
    "Sensor 2Higher/Lower\t"
    "Sensor 3\tSensor 3Sensor temp\tSensor 3Sensor alarm value\tSensor 3Sensor shutdown value\t"
    "Sensor 3Higher/Lower\t"
    "Sensor 4\tSensor 4Sensor temp\tSensor 4Sensor alarm value\tSensor 4Sensor shutdown value\t"
    "Sensor 4Higher/Lower\t"
    "Sensor 5\tSensor 5Sensor temp\tSensor 5Sensor alarm value\tSensor 5Sensor shutdown value\t"
    "Sensor 5Higher/Lower\t";

// The injected formatter writes "t=" plus seconds since the epoch, so the first column does not
// depend on locale or time zone.
std::string FakeTimestamp(std::chrono::system_clock::time_point t) {
  return "t=" + std::to_string(std::chrono::system_clock::to_time_t(t));
}

// Heater effect is left at PromData's default, which kSampleLine expects as 100 after the boot
// temperature.
PromData SampleRecord() {
  PromData r;
  r.timestamp = std::chrono::system_clock::from_time_t(1797300965);
  r.cpuSpeed = 3400;
  r.cpuLoad = 12;
  r.rearFan = 1500;
  r.frontFan = 2200;
  r.displayLine1 = "Speed Load Temp";
  r.displayLine2 = "SOLLENT";
  r.displayInterval = 5000;
  r.warningHandling = "Alarm Sound";
  r.bootTemperature = -33;
  r.operationHours = -1;
  // In the sensor rows, higher true is written as 1 in the Higher/Lower column, and the sensor
  // number is not written at all, as kSampleLine shows.
  r.sensors[0] = {1, "Evaporator", -35, true, -10, 0, 0};
  r.sensors[1] = {2, "Harddisk", 41, false, 50, 60, 1};
  // An empty name still takes its column, which appears as an empty field before "0".
  r.sensors[2] = {3, "", 0, false, 5, 0, 0};
  r.sensors[3] = {4, "Optional", 0, true, 5, 0, 0};
  r.sensors[4] = {5, "N/A", -99, false, -7, -12, 0};
  r.status = "Initializing";
  return r;
}

// Every value, the status included, is followed by a tab, giving 38 tabs.
const std::string kSampleLine =
    "t=1797300965\t3400\t12\t1500\t2200\tSpeed Load Temp\tSOLLENT\t5000\tAlarm Sound\t-33\t100\t"
    "-1\t"
    "Evaporator\t-35\t-10\t0\t1\t"
    "Harddisk\t41\t50\t60\t0\t"
    "\t0\t5\t0\t0\t"
    "Optional\t0\t5\t0\t1\t"
    "N/A\t-99\t-7\t-12\t0\t"
    "Initializing\t";

// Only text followed by a tab becomes a field. "a\tb\t" gives {"a", "b"}, and the "b" in "a\tb"
// would be dropped, so a line ending in a tab gives one field per tab.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  return fields;
}

// Each test gets a fresh temporary folder, and Error.log does not exist until a test writes it.
struct LogFixture : ::testing::Test {
  TempDir dir;
  std::filesystem::path file = dir / "Error.log";
  testing::NativeLogFiles files;
  LogManager log{file, files, FakeTimestamp};
};

TEST_F(LogFixture, TheFirstAppendStartsATable) {
  log.Append(SampleRecord());
  EXPECT_EQ(ReadFileBytes(file), kHeader + "\r\n \r\n" + kSampleLine + "\r\n");

  log.Append(SampleRecord());
  EXPECT_EQ(ReadFileBytes(file),
            kHeader + "\r\n \r\n" + kSampleLine + "\r\n" + kSampleLine + "\r\n");
}

TEST_F(LogFixture, AnExistingFileOnlyGainsTheRecord) {
  // Even an empty existing file counts as present, so no header is written.
  WriteFileBytes(file, "");
  log.Append(SampleRecord());
  EXPECT_EQ(ReadFileBytes(file), kSampleLine + "\r\n");

  // The bytes already there stay as they are, whatever ends their lines; only an unfinished
  // last line goes, so that the record does not continue it.
  WriteFileBytes(file, "a\nb\r\nc\rd");
  log.Append(SampleRecord());
  EXPECT_EQ(ReadFileBytes(file), "a\nb\r\nc\r" + kSampleLine + "\r\n");
}

TEST_F(LogFixture, HeaderHas37TitlesAndARecord38Values) {
  log.Append(SampleRecord());
  const std::vector<std::string> lines = SplitLogLines(ReadFileBytes(file));
  ASSERT_EQ(lines.size(), 3u);
  // There are 12 general titles plus 5 per sensor for 5 sensors, making 37; a record adds the
  // status as the 38th value.
  EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), '\t'), 37);
  EXPECT_EQ(std::count(lines[2].begin(), lines[2].end(), '\t'), 38);
  EXPECT_TRUE(lines[0].ends_with('\t'));
  EXPECT_TRUE(lines[2].ends_with('\t'));
  EXPECT_EQ(lines[1], " ");

  const std::vector<std::string> titles = SplitTabs(lines[0]);
  // Sensor n's block starts at 12 + 5 × (n − 1), so Sensor 1's temperature is at 13 and Sensor 3's
  // shut-down value is at 22 + 3 = 25.
  EXPECT_EQ(titles[13], "Sensor 1Sensor temp");
  EXPECT_EQ(titles[25], "Sensor 3Sensor shutdown value");
  EXPECT_EQ(titles[36], "Sensor 5Higher/Lower");
  const std::vector<std::string> values = SplitTabs(lines[2]);
  EXPECT_EQ(values[11], "-1");  // operation hours
  EXPECT_EQ(values[37], "Initializing");
}

TEST_F(LogFixture, ControlCharactersInTextsNeverShiftTheColumns) {
  PromData record = SampleRecord();
  record.sensors[2].name = "CPU\tcore\r\nleft";
  // The literal is split so that the b is not read as part of the \x7F escape.
  record.displayLine1 =
      "a\x01\x7F"
      "b";
  record.status = "Warning\n";
  log.Append(record);
  const std::vector<std::string> lines = SplitLogLines(ReadFileBytes(file));
  ASSERT_EQ(lines.size(), 3u);
  const std::vector<std::string> values = SplitTabs(lines[2]);
  ASSERT_EQ(values.size(), 38u);
  // Each control character becomes one space, CR and LF included, so "\r\n" becomes two spaces and
  // the field count stays 38.
  EXPECT_EQ(values[5], "a  b");
  EXPECT_EQ(values[22], "CPU core  left");
  EXPECT_EQ(values[37], "Warning ");
}

TEST_F(LogFixture, AppendMakesTheFolderAndLeavesNoTemporaryFile) {
  LogManager nested(dir / "state" / "glacien" / "Operatation.log", files, FakeTimestamp);
  nested.Append(SampleRecord());
  log.Append(SampleRecord());
  std::vector<std::string> names;
  // Only the two logs may exist: no temporary file may be left anywhere under the folder.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Error.log", "Operatation.log"}));
}

// On Windows such a name is beyond the ANSI code page: only wide calls reach the file.
TEST_F(LogFixture, AFolderNamedInAnyScriptHoldsTheLogAndItsNameComesBackAsUtf8) {
  // The folder name is given as UTF-8 bytes and turned into a path by PathFromUtf8.
  const std::string folder = "K\xC3\xBChler \xE2\x9D\x84 \xE6\xB8\xA9\xE5\xBA\xA6";
  const std::filesystem::path path = dir.path() / PathFromUtf8(folder) / "Error.log";
  LogManager wide(path, files, FakeTimestamp);
  wide.Append(SampleRecord());
  wide.Append(SampleRecord());
  // Two equal records with a budget one byte short: the older record goes and the head stays.
  wide.TrimTo(std::filesystem::file_size(path) - 1);
  EXPECT_EQ(ReadFileBytes(path), kHeader + "\r\n \r\n" + kSampleLine + "\r\n");
  EXPECT_TRUE(wide.FileName().ends_with(folder + (path.preferred_separator == '/' ? "/" : "\\") +
                                        "Error.log"))
      << wide.FileName();
}

TEST_F(LogFixture, AFileThatCannotBeReadFailsNamingItAndIsLeftAlone) {
  // A folder at the log's path makes opening it as a file fail.
  std::filesystem::create_directory(file);  // a folder where the log should be
  try {
    log.Append(SampleRecord());
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    // The error names the path, and the folder must survive the failed append.
    EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
  }
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

TEST_F(LogFixture, SizeKbIsBytesDivThousand) {
  EXPECT_EQ(log.SizeKb(), 0);  // no file
  const struct {
    size_t bytes;
    int64_t kb;
  } cases[] = {{0, 0}, {999, 0}, {1000, 1}, {50999, 50}, {51000, 51}, {501000, 501}};
  for (const auto& c : cases) {
    WriteFileBytes(file, std::string(c.bytes, 'x'));
    EXPECT_EQ(log.SizeKb(), c.kb) << c.bytes;
  }
  EXPECT_EQ(log.FileName(), file.string());
}

// The file: optionally the header and the line holding one space, then records r1..rN.
std::string LogText(bool header, int records, int firstRecord = 1) {
  // A header line ending in CRLF, plus " \r\n", makes the 5-byte head that TrimTo keeps.
  std::string text = header ? kHeader + "\r\n \r\n" : "";
  for (int i = firstRecord; i < firstRecord + records; ++i) {
    text += "r" + std::to_string(i) + "\t\r\n";
  }
  return text;
}

// Records r1..r9 take 5 bytes each, r10 6.
TEST_F(LogFixture, TrimKeepsTheHeadAndTheNewestWholeRecordsThatFit) {
  // The head is the header line plus "\r\n \r\n". Budget head+11 keeps r9 and r10 (5 + 6), head+50
  // keeps r2..r10 (46 bytes), and head+51 keeps all ten.
  const size_t head = kHeader.size() + 5;
  const struct {
    std::string before;
    uint64_t bytes;
    std::string after;
  } cases[] = {
      {LogText(true, 10), head + 11, LogText(true, 2, 9)},   // exactly fits
      {LogText(true, 10), head + 10, LogText(true, 1, 10)},  // one byte short for r9
      {LogText(true, 10), head + 16, LogText(true, 3, 8)},
      {LogText(true, 10), head + 5, LogText(true, 0)},  // r10 alone does not fit
      {LogText(true, 10), head - 3, LogText(true, 0)},  // the head stays all the same
      {LogText(true, 10), head + 50, LogText(true, 9, 2)},
      {LogText(true, 10), head + 51, LogText(true, 10)},  // fits: nothing goes
      {LogText(false, 10), 11, LogText(false, 2, 9)},     // no header: none is made
      {kHeader + "\r\nr1\t\r\nr2\t\r\n", kHeader.size() + 2 + 5,
       kHeader + "\r\nr2\t\r\n"},  // a header without the line holding one space
      {kHeader + "x\r\n \r\nr1\t\r\n", 6, "r1\t\r\n"},  // a longer first line is a record
      // The cut falls between a CR and its LF: no empty line is left at the top.
      {"aa\r\nbb\r\n", 5, "bb\r\n"},
      // Lone CRs and LFs end lines as well, and a last line without its end stays.
      {"a\rbb\ncc\r\n", 7, "bb\ncc\r\n"},
      {"a\rbb\ncc\r\n", 6, "cc\r\n"},
      {"a\r\nbb\ncc", 4, "cc"},
      {"a\r\nbb\ncc", 1, ""},
  };
  for (const auto& c : cases) {
    WriteFileBytes(file, c.before);
    log.TrimTo(c.bytes);
    // Long inputs are printed from the head onward, so the failure shows the records rather than
    // the header.
    EXPECT_EQ(ReadFileBytes(file), c.after)
        << c.before.substr(c.before.size() > 20 ? head : 0) << " to " << c.bytes << " bytes";
  }
}

// The native files, counting what the log manager reads; reading a whole log fails the test.
class CountingLogFiles final : public LogFiles {
 public:
  void Append(const std::filesystem::path& file, std::string_view head,
              std::string_view line) override {
    native_.Append(file, head, line);
  }
  void DropTornEnd(const std::filesystem::path& file) override { native_.DropTornEnd(file); }
  // The read is still passed through after the failure is recorded, so the test can go on and
  // report more.
  std::optional<std::string> Read(const std::filesystem::path& file) override {
    ADD_FAILURE() << "the whole log was read";
    return native_.Read(file);
  }
  // Only reads by offset are counted; these are what TrimTo may use to find the head and the cut.
  std::string ReadAt(const std::filesystem::path& file, uint64_t offset, size_t length) override {
    std::string part = native_.ReadAt(file, offset, length);
    bytesRead += part.size();
    return part;
  }
  void ReplaceWithTail(const std::filesystem::path& file, std::string_view head,
                       uint64_t from) override {
    native_.ReplaceWithTail(file, head, from);
  }
  std::optional<uint64_t> Size(const std::filesystem::path& file) override {
    return native_.Size(file);
  }

  uint64_t bytesRead = 0;

 private:
  testing::NativeLogFiles native_;
};

TEST_F(LogFixture, TrimOfALogManyTimesTheLimitReadsOnlyItsHeadAndTheCut) {
  // Lines of many lengths, so that the cut falls anywhere in one.
  const auto line = [](int i) { return "r" + std::to_string(i) + "\t" + std::string(i % 37, 'v'); };
  const int records = 80000;
  std::string text = kHeader + "\r\n \r\n";
  for (int i = 1; i <= records; ++i) text += line(i) + "\r\n";
  // The file must be more than 50 times the limit, so a trim that read it whole would show up in
  // bytesRead.
  ASSERT_GT(text.size(), 50u * 37500);
  WriteFileBytes(file, text);
  // The local copy is no longer needed once the file is written.
  text.clear();

  CountingLogFiles counting;
  LogManager big(file, counting, FakeTimestamp);
  constexpr uint64_t kLimit = 37500;
  big.TrimTo(kLimit);
  // With a file of over 1.8 million bytes, fewer than 10000 bytes read proves that only the head
  // and the area around the cut were read.
  EXPECT_LT(counting.bytesRead, 10000u);

  const std::string kept = ReadFileBytes(file);
  const std::vector<std::string> lines = SplitLogLines(kept);
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(lines[0], kHeader);
  EXPECT_EQ(lines[1], " ");
  // Whole records, the newest, in their order, as many as fit.
  const int first = records - static_cast<int>(lines.size() - 2) + 1;
  for (size_t i = 2; i < lines.size(); ++i)
    ASSERT_EQ(lines[i], line(first + static_cast<int>(i) - 2)) << i;
  EXPECT_LE(kept.size(), kLimit);
  // One more record with its CRLF would go over the limit, so no record that could fit was
  // dropped.
  EXPECT_GT(kept.size() + line(first - 1).size() + 2, kLimit);
  EXPECT_TRUE(kept.ends_with("\r\n"));

  // Nothing to do once it fits.
  big.TrimTo(kLimit);
  // A file that already fits is left unchanged.
  EXPECT_EQ(ReadFileBytes(file), kept);
}

TEST_F(LogFixture, TrimOfAMissingFileDoesNothing) {
  // Even a zero budget must not create the file.
  log.TrimTo(0);
  EXPECT_FALSE(std::filesystem::exists(file));
}

class RecordingLauncher final : public Launcher {
 public:
  // Records the path and returns whatever answer the test set, which View passes back to its
  // caller.
  std::string OpenInViewer(const std::string& path) override {
    opened.push_back(path);
    return answer;
  }
  std::vector<std::string> opened;
  std::string answer;
};

TEST_F(LogFixture, ViewHandsTheFileToTheViewerOnlyWhenItExists) {
  RecordingLauncher launcher;
  // With no file there, View returns an empty text without calling the launcher.
  EXPECT_EQ(log.View(launcher), "");
  EXPECT_TRUE(launcher.opened.empty());

  log.Append(SampleRecord());
  launcher.answer = "no viewer";
  EXPECT_EQ(log.View(launcher), "no viewer");
  // The viewer receives the path as UTF-8 text.
  EXPECT_EQ(launcher.opened, std::vector<std::string>{Utf8FromPath(file)});
}

std::tm Moment(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(LogTimestamp, ShortDateAndLongTimeWithoutTheTimeAtMidnight) {
  const std::locale neutral = std::locale::classic();
  // Short date and 24-hour time; only exactly midnight drops the time, and one second later it
  // comes back.
  EXPECT_EQ(FormatTimestamp(Moment(2026, 12, 15, 2, 16, 5), neutral), "12/15/26 02:16:05");
  EXPECT_EQ(FormatTimestamp(Moment(2026, 12, 15, 0, 0, 0), neutral), "12/15/26");
  EXPECT_EQ(FormatTimestamp(Moment(2026, 12, 15, 0, 0, 1), neutral), "12/15/26 00:00:01");
  EXPECT_EQ(FormatTimestamp(Moment(2027, 1, 1, 23, 59, 59), neutral), "01/01/27 23:59:59");
}

}  // namespace
}  // namespace glacien::unitpanel
