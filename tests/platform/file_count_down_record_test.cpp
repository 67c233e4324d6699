/*
 * Checks a file record of a count-down deadline tied to one boot: Record stores the boot's clock
 * plus the given time, TimeLeft reads it back against that clock, and Forget removes it. TimeLeft
 * gives none for another boot's record and for any file that does not parse as a whole record.
 * Most tests drive the record through TestBoot, changing its id and clock between calls, and then
 * check the file on disk. They check the folder's permissions, that no temporary file is left
 * behind, that a symbolic link is replaced rather than followed, and that a concurrent reader
 * never sees a partial write. PathFrom and ThisBoot are checked on their own.
 */
#include "platform/linux/file_count_down_record.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace glacien::platform {
namespace {

using namespace std::chrono_literals;

// A boot whose id and clock the test sets.
struct TestBoot {
  std::string id = "3f1c0a5e-0000-4000-8000-000000000001";
  // Atomic so that the reader thread of the concurrency test can read the clock safely; starting
  // at 5000000 ms, a record of 120 s holds the deadline 5120000.
  std::atomic<int64_t> nowMs{5000000};
  FileCountDownRecord::Boot Boot() {
    // Both lambdas capture this, so a Boot made earlier sees later changes to id and nowMs, and
    // the TestBoot must outlive every record made from it.
    return {[this] { return id; }, [this] { return Millis(nowMs.load()); }};
  }
};

TEST(FileCountDownRecord, KeepsTheDeadlineOfThisBootAcrossInstancesAndForgetsIt) {
  testing::TempDir dir;
  const std::filesystem::path file = dir / "glacien" / "countdown";
  TestBoot boot;
  FileCountDownRecord(file, boot.Boot()).Record(120s);  // makes its folder
  // The folder that the first Record creates is open to its owner alone, with no group or other
  // bits set.
  EXPECT_EQ(std::filesystem::status(dir / "glacien").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  boot.nowMs += 30000;
  FileCountDownRecord later(file, boot.Boot());
  // The deadline 5120000 minus the clock 5030000 leaves 90 s, read by a second instance from the
  // file alone.
  EXPECT_EQ(later.TimeLeft(), Millis(90s));
  boot.nowMs += 200000;
  // At 5230000 the deadline lies 110 s behind, and TimeLeft reports the negative rest rather than
  // none.
  EXPECT_EQ(later.TimeLeft(), Millis(-110s)) << "passed: the core decides what that means";
  later.Record(180s);
  EXPECT_EQ(later.TimeLeft(), Millis(180s));
  // Only the record lies there: no temporary file of the write is left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "glacien"),
                          std::filesystem::directory_iterator()),
            1);
  // The record on disk still names the first id, so under this new id it reads as none.
  boot.id = "9a7b6c5d-0000-4000-8000-000000000002";
  EXPECT_EQ(later.TimeLeft(), std::nullopt) << "another boot's record";
  later.Forget();
  EXPECT_FALSE(std::filesystem::exists(file));
  later.Forget();  // nothing to forget is no failure
  EXPECT_EQ(later.TimeLeft(), std::nullopt);
}

// Each row is written raw over the record and must read as none; the final well-formed file then
// reads as 100 s, which shows that the head itself is valid and each row fails for its own damage.
TEST(FileCountDownRecord, WhatDoesNotReadAsAWholeRecordIsNone) {
  testing::TempDir dir;
  TestBoot boot;
  const std::string head = "glacien count-down 1\nboot " + boot.id + "\n";
  const struct {
    const char* what;
    std::string content;
  } rows[] = {
      {"empty", ""},
      {"another format", "deadline 5100000\n"},
      {"cut short", head + "deadline 51000"},
      {"no deadline", head},
      {"not a number", head + "deadline 5l00000\n"},
      {"negative", head + "deadline -1\n"},
      {"too big", head + "deadline 99999999999999999999999\n"},
      {"something after it", head + "deadline 5100000\nboot x\n"},
      {"binary", std::string("\0\xff\x01glacien", 10)},
  };
  for (const auto& row : rows) {
    testing::WriteFileBytes(dir / "countdown", row.content);
    EXPECT_EQ(FileCountDownRecord(dir / "countdown", boot.Boot()).TimeLeft(), std::nullopt)
        << row.what;
  }
  testing::WriteFileBytes(dir / "countdown", head + "deadline 5100000\n");
  EXPECT_EQ(FileCountDownRecord(dir / "countdown", boot.Boot()).TimeLeft(), Millis(100s));

  // A link in its place is not followed, and replaced by a file of its own when written.
  std::filesystem::remove(dir / "countdown");
  testing::WriteFileBytes(dir / "elsewhere", head + "deadline 5100000\n");
  std::filesystem::create_symlink(dir / "elsewhere", dir / "countdown");
  FileCountDownRecord linked(dir / "countdown", boot.Boot());
  // The link points at a valid record, yet TimeLeft gives none, so the record is not read through
  // a link.
  EXPECT_EQ(linked.TimeLeft(), std::nullopt);
  linked.Record(60s);
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "countdown"));
  // The file behind the link keeps its old record, so the write replaced the link rather than
  // writing through it.
  EXPECT_EQ(testing::ReadFileBytes(dir / "elsewhere"), head + "deadline 5100000\n");
}

// The program reads the record at a start that may come at any moment of a write.
TEST(FileCountDownRecord, AReaderOnlyEverFindsAWholeRecord) {
  testing::TempDir dir;
  TestBoot boot;
  FileCountDownRecord writer(dir / "countdown", boot.Boot());
  writer.Record(180s);
  std::atomic<bool> done{false};
  std::atomic<int> missing{0};
  std::thread reader([&] {
    FileCountDownRecord r(dir / "countdown", boot.Boot());
    while (!done)
      if (!r.TimeLeft()) ++missing;
  });
  // Each of the 300 writes replaces the record while the reader loops; any read that caught a
  // half-written file would count as missing.
  for (int i = 0; i < 300; ++i) writer.Record(Millis(1000 + i));
  done = true;
  reader.join();
  EXPECT_EQ(missing, 0);
}

TEST(FileCountDownRecord, LiesInTheServicesRuntimeFolderElseTheUsers) {
  const struct {
    const char* runtimeDirectory;
    const char* xdgRuntimeDir;
    std::optional<std::filesystem::path> path;
  } rows[] = {
      {"/run/glacien", "/run/user/1000", "/run/glacien/countdown"},
      {"/run/glacien:/run/other", nullptr, "/run/glacien/countdown"},
      {nullptr, "/run/user/1000", "/run/user/1000/glacien/countdown"},
      {"relative", "/run/user/1000", "/run/user/1000/glacien/countdown"},
      {"", "", std::nullopt},
      {nullptr, "run/user/1000", std::nullopt},
      {nullptr, nullptr, std::nullopt},
  };
  // The first argument is a colon-separated list whose first entry is used only when it is
  // absolute; otherwise an absolute second argument gets a glacien subfolder; with neither usable
  // the result is none.
  for (const auto& row : rows)
    EXPECT_EQ(FileCountDownRecord::PathFrom(row.runtimeDirectory, row.xdgRuntimeDir), row.path)
        << (row.runtimeDirectory ? row.runtimeDirectory : "-") << ' '
        << (row.xdgRuntimeDir ? row.xdgRuntimeDir : "-");
}

// The real boot: its id and its clock are there, and a record of it reads back.
TEST(FileCountDownRecord, ThisBootHasAnIdAndAClock) {
  // Only the id's length and a positive clock are checked, not their values.
  const FileCountDownRecord::Boot boot = FileCountDownRecord::ThisBoot();
  EXPECT_EQ(boot.id().size(), 36u);
  EXPECT_GT(boot.now(), Millis(0));
  testing::TempDir dir;
  // Built without a Boot, the record uses the real boot; the lower bound of 50 s allows ten
  // seconds between Record and TimeLeft.
  FileCountDownRecord record(dir / "countdown");
  record.Record(60s);
  const std::optional<Millis> left = record.TimeLeft();
  ASSERT_TRUE(left);
  EXPECT_LE(*left, Millis(60s));
  EXPECT_GT(*left, Millis(50s));
}

}  // namespace
}  // namespace glacien::platform
