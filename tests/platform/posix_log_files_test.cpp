#include "platform/linux/posix_log_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace glacien::platform {
namespace {

using glacien::testing::ReadFileBytes;
using glacien::testing::TempDir;
using glacien::testing::WriteFileBytes;

const std::string kHead = "Title\t\r\n \r\n";

struct LogFiles : ::testing::Test {
  TempDir dir;
  std::filesystem::path log = dir / "Error.log";
  PosixLogFiles files;

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

template <typename Fn>
std::string FailureOf(Fn&& fn) {
  try {
    fn();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no failure";
}

TEST_F(LogFiles, AnAppendAddsToTheSameFileInPlace) {
  files.Append(log, kHead, "r1\t\r\n");
  struct stat before {};
  ASSERT_EQ(::stat(log.c_str(), &before), 0);
  files.Append(log, kHead, "r2\t\r\n");
  struct stat after {};
  ASSERT_EQ(::stat(log.c_str(), &after), 0);
  EXPECT_EQ(ReadFileBytes(log), kHead + "r1\t\r\nr2\t\r\n");
  EXPECT_EQ(before.st_ino, after.st_ino);  // not rewritten through a copy
  EXPECT_EQ(Names(), std::vector<std::string>{"Error.log"});
}

TEST_F(LogFiles, WhatIsNoRegularFileIsRefusedAndNeitherFollowedNorCopied) {
  const auto victim = dir / "victim";
  WriteFileBytes(victim, "secret\r\n");
  std::filesystem::create_symlink(victim, log);
  const auto refused = [&](auto&& fn) {
    const std::string failure = FailureOf(fn);
    EXPECT_NE(failure.find(log.string() + " is not a regular file"), std::string::npos) << failure;
  };
  refused([&] { files.Append(log, kHead, "r1\t\r\n"); });
  refused([&] { files.Read(log); });
  refused([&] { files.Size(log); });
  refused([&] { files.DropTornEnd(log); });
  EXPECT_EQ(ReadFileBytes(victim), "secret\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(log));

  // A FIFO must not hold the program at open, a folder is no log either.
  std::filesystem::remove(log);
  ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
  refused([&] { files.Append(log, kHead, "r1\t\r\n"); });
  refused([&] { files.Read(log); });
  std::filesystem::remove(log);
  std::filesystem::create_directory(log);
  refused([&] { files.Append(log, kHead, "r1\t\r\n"); });
}

TEST_F(LogFiles, AReplacementTakesAFreshTemporaryFileAndNoPlantedOne) {
  const auto victim = dir / "victim";
  WriteFileBytes(victim, "untouched");
  for (const char* planted : {"Error.log.tmp", "Error.log.XXXXXX"})
    std::filesystem::create_symlink(victim, dir / planted);
  files.Append(log, kHead, "r1\t\r\n");
  files.Replace(log, "kept\r\n");
  EXPECT_EQ(ReadFileBytes(log), "kept\r\n");
  EXPECT_EQ(ReadFileBytes(victim), "untouched");
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"Error.log", "Error.log.XXXXXX", "Error.log.tmp", "victim"}));
}

TEST_F(LogFiles, AnUnfinishedLastLineDoesNotSurvive) {
  const struct {
    const char* before;
    const char* repaired;  // nullptr: the file is gone
  } cases[] = {
      {"h\t\r\n \r\nr1\t\r\nr2\t-3", "h\t\r\n \r\nr1\t\r\n"},
      {"h\t\r\n \r\nr1\t\r\nr2\t\r", "h\t\r\n \r\nr1\t\r\nr2\t\r"},  // the CR ends it already
      {"h\t\r\n \r\nr1\t\r\n", "h\t\r\n \r\nr1\t\r\n"},
      {"", ""},
      {"Titl", nullptr},  // cut inside the first write: the next record begins a new table
  };
  for (const auto& c : cases) {
    WriteFileBytes(log, c.before);
    files.DropTornEnd(log);
    if (c.repaired == nullptr) {
      EXPECT_FALSE(std::filesystem::exists(log)) << c.before;
    } else {
      EXPECT_EQ(ReadFileBytes(log), c.repaired) << c.before;
    }
  }

  // An append finds the torn line even without the repair at start; a line longer than the
  // repair's read steps is cut whole.
  const std::string longTorn(10000, 'x');
  WriteFileBytes(log, kHead + "r1\t\r\n" + longTorn);
  files.Append(log, kHead, "r2\t\r\n");
  EXPECT_EQ(ReadFileBytes(log), kHead + "r1\t\r\nr2\t\r\n");
  WriteFileBytes(log, "Tit");
  files.Append(log, kHead, "r2\t\r\n");
  EXPECT_EQ(ReadFileBytes(log), kHead + "r2\t\r\n");
}

TEST_F(LogFiles, TheRepairAtStartRemovesTheCopiesOfKilledTrimsButNotOneInProgress) {
  files.Append(log, kHead, "r1\t\r\n");
  for (const char* name : {"Error.log.Ab12Cd", "Error.log.held01", "Log.log.Zz99Zz"})
    WriteFileBytes(dir / name, "stray");
  // A trim still at work holds the lock on its copy.
  const int held = ::open((dir / "Error.log.held01").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  files.DropTornEnd(log);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Error.log", "Error.log.held01", "Log.log.Zz99Zz"}));
  EXPECT_EQ(ReadFileBytes(log), kHead + "r1\t\r\n");
  ::close(held);
}

TEST_F(LogFiles, AnAppendThatCannotBeWrittenWholeLeavesTheFileAsItWas) {
  files.Append(log, kHead, "r1\t\r\n");
  const std::string before = ReadFileBytes(log);
  // A file size limit a few bytes above the log stands in for a full disk: the write stops
  // part-way.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit tight = old;
  tight.rlim_cur = before.size() + 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  const std::string failure = FailureOf([&] { files.Append(log, kHead, "r2 is long\t\r\n"); });
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_NE(failure.find("cannot be written"), std::string::npos) << failure;
  EXPECT_EQ(ReadFileBytes(log), before);
}

TEST_F(LogFiles, SizeAndReadOfAMissingFileAreNothing) {
  EXPECT_FALSE(files.Size(log));
  EXPECT_FALSE(files.Read(log));
  files.DropTornEnd(log);
  EXPECT_FALSE(std::filesystem::exists(log));
}

}  // namespace
}  // namespace glacien::platform
