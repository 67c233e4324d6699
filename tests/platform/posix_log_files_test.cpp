/*
 * Runs the shared LogFilesContract suite against PosixLogFiles and adds POSIX-only checks. The
 * contract gets three hooks: one builds the files object, one makes a symbolic link, and one
 * simulates a full disk with a lowered file size limit. The remaining tests check that an append
 * keeps the file's inode, that a FIFO is refused at open, that a folder owned by another user is
 * refused for every operation, and that the start-up repair removes stray trim copies.
 */
#include "platform/linux/posix_log_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/log_files_contract.h"
#include "support/temp_dir.h"

namespace glacien::platform {
namespace {

using glacien::testing::LogFilesContract;
using glacien::testing::LogFilesMaker;
using glacien::testing::ReadFileBytes;
using glacien::testing::TempDir;
using glacien::testing::WriteFileBytes;

// Header given to every Append; the final content checks expect the log to begin with exactly
// these bytes.
const std::string kHead = "Title\t\r\n \r\n";

// A file size limit a few bytes above the log stands in for a full disk: the write stops
// part-way.
class FileSizeLimit {
 public:
  // SIGXFSZ is ignored before the limit is lowered, so a write past the limit fails with an error
  // instead of killing the test process.
  explicit FileSizeLimit(const std::filesystem::path& log)
      : previous_(std::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit tight = old_;
    // Four bytes of headroom: a 100-byte log may grow only to 104 bytes, so the next append writes
    // part of its record and then stops.
    tight.rlim_cur = std::filesystem::file_size(log) + 4;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  }
  // The limit is raised again before the old handler returns, so no SIGXFSZ can arrive under the
  // default action.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  void (*previous_)(int);
  rlimit old_{};
};

// The full-disk hook returns the limit as an opaque shared_ptr, so the limit lasts as long as the
// contract test keeps that pointer.
INSTANTIATE_TEST_SUITE_P(Posix, LogFilesContract,
                         ::testing::Values(LogFilesMaker{
                             "Posix", [] { return std::make_unique<PosixLogFiles>(); },
                             [](const std::filesystem::path& link,
                                const std::filesystem::path& target) {
                               std::filesystem::create_symlink(target, link);
                               return true;
                             },
                             [](const std::filesystem::path& log) -> std::shared_ptr<void> {
                               return std::make_shared<FileSizeLimit>(log);
                             }}),
                         glacien::testing::LogFilesMakerName);

TEST(PosixLogFiles, AnAppendKeepsTheSameFileRatherThanACopy) {
  TempDir dir;
  const auto log = dir / "Error.log";
  PosixLogFiles files;
  files.Append(log, kHead, "r1\t\r\n");
  struct stat before {};
  ASSERT_EQ(::stat(log.c_str(), &before), 0);
  files.Append(log, kHead, "r2\t\r\n");
  struct stat after {};
  ASSERT_EQ(::stat(log.c_str(), &after), 0);
  // An unchanged inode shows the record was written into the existing file, not into a replacement
  // renamed over it.
  EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST(PosixLogFiles, AFifoDoesNotHoldTheProgramAtOpen) {
  TempDir dir;
  const auto log = dir / "Error.log";
  PosixLogFiles files;
  // A blocking open of a FIFO waits for the other end, so the test hangs unless both calls refuse
  // it early with the error checked below.
  ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
  for (const auto& failure : {std::function<void()>([&] { files.Append(log, kHead, "r\r\n"); }),
                              std::function<void()>([&] { files.Read(log); })}) {
    try {
      failure();
      ADD_FAILURE() << "a FIFO was taken for a log";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(" is not a regular file"), std::string::npos)
          << e.what();
    }
  }
}

TEST(PosixLogFiles, LogsInAFolderOfAnotherUserAreLeftAlone) {
  TempDir dir;
  const auto folder = dir / "glacien";
  const auto log = folder / "Error.log";
  PosixLogFiles files;
  files.Append(log, kHead, "r1\t\r\n");
  // Changing a folder's owner needs root; any other user skips the test here.
  if (::chown(folder.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) != 0)
    GTEST_SKIP() << "giving a folder to another user needs root";
  for (const auto& use : {std::function<void()>([&] { files.Append(log, kHead, "r2\r\n"); }),
                          std::function<void()>([&] { files.Read(log); }),
                          std::function<void()>([&] { files.DropTornEnd(log); }),
                          std::function<void()>([&] { files.ReadAt(log, 0, 5); }),
                          std::function<void()>([&] { files.ReplaceWithTail(log, "x", 0); }),
                          std::function<void()>([&] { files.Size(log); })}) {
    try {
      use();
      ADD_FAILURE() << "a stranger's folder was used";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(folder.string() + " belongs to another user"), std::string::npos)
          << message;
    }
  }
  // Every refused call left the log exactly as the first append wrote it.
  EXPECT_EQ(ReadFileBytes(log), kHead + "r1\t\r\n");
}

TEST(PosixLogFiles, TheRepairAtStartRemovesTheCopiesOfKilledTrimsButNotOneInProgress) {
  TempDir dir;
  const auto log = dir / "Error.log";
  PosixLogFiles files;
  files.Append(log, kHead, "r1\t\r\n");
  for (const char* name : {"Error.log.Ab12Cd", "Error.log.held01", "Log.log.Zz99Zz"})
    WriteFileBytes(dir / name, "stray");
  // A trim still at work holds the lock on its copy.
  const int held = ::open((dir / "Error.log.held01").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  files.DropTornEnd(log);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Error.log", "Error.log.held01", "Log.log.Zz99Zz"}));
  EXPECT_EQ(ReadFileBytes(log), kHead + "r1\t\r\n");
  ::close(held);
}

}  // namespace
}  // namespace glacien::platform
