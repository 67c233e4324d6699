#include "platform/linux/xdg_launcher.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace glacien::platform {
namespace {

using glacien::testing::ReadFileBytes;
using glacien::testing::TempDir;
using glacien::testing::WriteFileBytes;

// Stands in for xdg-open: records its arguments (each followed by a NUL), then runs on until
// the test lets it end.
constexpr const char* kStandInViewer = R"(#!/bin/sh
here=$(dirname "$0")
printf '%s\0' "$@" > "$here/args.tmp" && mv "$here/args.tmp" "$here/args"
while [ ! -e "$here/release" ]; do sleep 0.01; done
touch "$here/ended"
)";

bool WaitFor(const std::filesystem::path& path) {
  for (int i = 0; i < 1000; ++i) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Sets $PATH for one test and puts the old value back.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& value) {
    const char* old = std::getenv("PATH");
    if (old != nullptr) old_ = old;
    ::setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

struct LauncherFixture : ::testing::Test {
  TempDir dir;
  std::filesystem::path viewer = dir / "stand-in-viewer";

  void SetUp() override {
    WriteFileBytes(viewer, kStandInViewer);
    std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
  }
};

TEST_F(LauncherFixture, StartsTheViewerWithTheNameAsOneArgumentAndDoesNotWait) {
  const std::string name =
      (dir / "it's \"my\" log; $(touch pwned) `touch pwned2` &\n.log").string();
  std::string error;
  {
    ScopedPath path(dir.path().string() + ":/usr/bin:/bin");
    XdgLauncher launcher("stand-in-viewer");
    error = launcher.OpenInViewer(name);
  }
  EXPECT_EQ(error, "");
  ASSERT_TRUE(WaitFor(dir / "args"));
  EXPECT_EQ(ReadFileBytes(dir / "args"), name + std::string(1, '\0'));
  // Still running: the call came back without waiting for the viewer to end.
  EXPECT_FALSE(std::filesystem::exists(dir / "ended"));

  WriteFileBytes(dir / "release", "");
  ASSERT_TRUE(WaitFor(dir / "ended"));
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists("pwned2"));
  // The viewer was handed to the system: no child of ours is left to reap.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(LauncherFixture, AViewerThatCannotStartIsReportedInWords) {
  {
    ScopedPath path(dir.path().string());
    const std::string error = XdgLauncher("xdg-open-missing").OpenInViewer("/x/Error.log");
    EXPECT_NE(error.find("xdg-open-missing was not found"), std::string::npos) << error;
    EXPECT_NE(error.find("/x/Error.log"), std::string::npos) << error;
  }
  std::filesystem::permissions(
      viewer, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string error = XdgLauncher(viewer.string()).OpenInViewer("/x/Error.log");
  EXPECT_NE(error.find(std::strerror(EACCES)), std::string::npos) << error;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

// The firmware updater is started the same way (the program's path, an argument list) and the
// launcher tells when it ended, so that the control centre can take the unit back.
TEST_F(LauncherFixture, AStartedProgramGetsItsArgumentsAsAListAndItsEndIsTold) {
  std::atomic<int> ends{0};
  {
    XdgLauncher launcher;
    const std::vector<std::string> arguments{"--simulate", "a b; $(touch pwned)"};
    EXPECT_EQ(launcher.StartProgram(viewer.string(), arguments, [&] { ++ends; }), "");
    ASSERT_TRUE(WaitFor(dir / "args"));
    EXPECT_EQ(ReadFileBytes(dir / "args"), std::string("--simulate\0a b; $(touch pwned)\0", 31));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ends.load(), 0) << "still running";
    WriteFileBytes(dir / "release", "");
    for (int i = 0; i < 500 && ends.load() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ends.load(), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned"));

    EXPECT_NE(launcher.StartProgram((dir / "missing").string(), {}, [&] { ++ends; }), "");
  }
  EXPECT_EQ(ends.load(), 1) << "a program that never started does not end";
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "the ended program was reaped";
}

}  // namespace
}  // namespace glacien::platform
