/*
 * Runs the shared log-files contract against WindowsLogFiles and checks the start-up repair of
 * leftover trim copies. The contract gets a symlink maker and a way to make the log's growth fail.
 * LockedGrowth holds an exclusive byte-range lock just past the file's end through one handle.
 * Make first checks, through another handle, whether that lock really stops writes.
 */
#include "platform/windows/windows_log_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/log_files_contract.h"
#include "support/temp_dir.h"

namespace glacien::platform {
namespace {

using glacien::testing::LogFilesContract;
using glacien::testing::LogFilesMaker;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Another handle's exclusive lock on the bytes just past the log's end: a write that reaches
// them fails, as on a full disk. Windows enforces such locks on every write; Wine does not, so
// the lock is tried first and nothing is returned where it does not hold.
class LockedGrowth {
 public:
  static std::shared_ptr<LockedGrowth> Make(const std::filesystem::path& log) {
    auto jam = std::make_shared<LockedGrowth>(log);
    Handle probe{
        CreateFileW(log.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr)};
    // A copy, so WriteFile's use of the OVERLAPPED leaves the lock's own offset untouched for the
    // unlock.
    OVERLAPPED at = jam->at_;
    DWORD written = 0;
    // The write lands inside the locked range; if it succeeds the lock is not enforced. The write
    // grew the file to size + 5 bytes, so the size is set back before returning nullptr, and jam's
    // destructor then drops the lock.
    if (WriteFile(probe.h, "x", 1, &written, &at)) {
      FILE_END_OF_FILE_INFO end{};
      end.EndOfFile.QuadPart = static_cast<LONGLONG>(jam->size_);
      SetFileInformationByHandle(probe.h, FileEndOfFileInfo, &end, sizeof end);
      return nullptr;
    }
    return jam;
  }

  explicit LockedGrowth(const std::filesystem::path& log)
      : lock_{CreateFileW(log.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                          OPEN_EXISTING, 0, nullptr)},
        size_(std::filesystem::file_size(log)) {
    // The lock starts four bytes past the end, so a write of up to four bytes still fits and a
    // longer one reaches locked bytes. For a 10-byte log: from is 14, Offset 14, OffsetHigh 0.
    const uint64_t from = size_ + 4;
    at_.Offset = static_cast<DWORD>(from);
    at_.OffsetHigh = static_cast<DWORD>(from >> 32);
    EXPECT_TRUE(LockFileEx(lock_.h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, kLength,
                           0, &at_));
  }
  ~LockedGrowth() { UnlockFileEx(lock_.h, 0, kLength, 0, &at_); }

 private:
  struct Handle {
    HANDLE h;
    ~Handle() { CloseHandle(h); }
  };
  // 1 MiB, 1048576 bytes, locked from the start offset.
  static constexpr DWORD kLength = 1 << 20;
  Handle lock_;
  uint64_t size_;
  OVERLAPPED at_{};
};

INSTANTIATE_TEST_SUITE_P(Windows, LogFilesContract,
                         ::testing::Values(LogFilesMaker{
                             "Windows", [] { return std::make_unique<WindowsLogFiles>(); },
                             [](const std::filesystem::path& link,
                                const std::filesystem::path& target) {
                               std::error_code ec;
                               // The error_code overload reports failure instead of throwing, so
                               // the maker can simply answer false.
                               std::filesystem::create_symlink(target, link, ec);
                               return !ec && std::filesystem::is_symlink(link);
                             },
                             [](const std::filesystem::path& log) -> std::shared_ptr<void> {
                               return LockedGrowth::Make(log);
                             }}),
                         glacien::testing::LogFilesMakerName);

TEST(WindowsLogFiles, TheRepairAtStartRemovesTheCopiesOfKilledTrimsButNotOneInProgress) {
  glacien::testing::TempDir dir;
  const auto log = dir / "Error.log";
  WindowsLogFiles files;
  files.Append(log, "Title\t\r\n \r\n", "r1\t\r\n");
  for (const char* name : {"Error.log.12-3-4567.tmp", "Error.log.12-4-4568.tmp", "Error.log.tmp",
                           "Error.log.x-1-2.tmp", "Other.log.12-3-4567.tmp"})
    glacien::testing::WriteFileBytes(dir / name, "stray");
  // A trim still at work has its copy open without sharing.
  const HANDLE held = CreateFileW((dir / "Error.log.12-4-4568.tmp").c_str(), GENERIC_WRITE, 0,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  files.DropTornEnd(log);
  CloseHandle(held);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // Only Error.log.12-3-4567.tmp goes. The held copy cannot be removed while it is open without
  // sharing, and names without the numbered pattern, or belonging to another log, are left alone.
  EXPECT_EQ(names,
            (std::vector<std::string>{"Error.log", "Error.log.12-4-4568.tmp", "Error.log.tmp",
                                      "Error.log.x-1-2.tmp", "Other.log.12-3-4567.tmp"}));
  // The log keeps its header and its one complete row.
  EXPECT_EQ(glacien::testing::ReadFileBytes(log), "Title\t\r\n \r\nr1\t\r\n");
}

}  // namespace
}  // namespace glacien::platform
