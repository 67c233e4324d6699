#include "platform/linux/system/player_alarm_sound.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace glacien::platform {
namespace {

using namespace std::chrono_literals;

// A player program of our own on PATH: it notes what it was asked to play, then plays for a
// moment (and for as long as the file "hold" exists), or fails.
class PlayerSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
    setenv("PATH", (dir.path().string() + ":/usr/bin:/bin").c_str(), 1);
    testing::WriteFileBytes(wave, "RIFF");
  }
  void TearDown() override { setenv("PATH", savedPath_.c_str(), 1); }

  void MakePlayer(const std::string& name, int exitCode) {
    const auto path = dir / name;
    testing::WriteFileBytes(path, "#!/bin/sh\necho \"$@\" >> '" + (dir / "played").string() +
                                      "'\nwhile [ -e '" + (dir / "hold").string() +
                                      "' ]; do sleep 0.01; done\nsleep 0.3\nexit " +
                                      std::to_string(exitCode) + "\n");
    chmod(path.c_str(), 0755);
  }
  bool WaitUntilStopped(PlayerSoundOutput& output) {
    for (int i = 0; i < 500 && output.IsPlaying(); ++i) std::this_thread::sleep_for(10ms);
    return !output.IsPlaying();
  }

  testing::TempDir dir;
  std::filesystem::path wave = dir / "Alarm.wav";
  std::vector<std::string> reports;
  PlayerSoundOutput::Report report = [this](const std::string& r) { reports.push_back(r); };

 private:
  std::string savedPath_;
};

TEST_F(PlayerSoundTest, TheFirstPlayerFoundPlaysTheFileWithoutBlocking) {
  MakePlayer("pw-play", 0);
  MakePlayer("aplay", 0);
  PlayerSoundOutput output(wave.string(), report, {"paplay", "pw-play", "aplay"});
  EXPECT_EQ(output.player(), (dir / "pw-play").string());
  ASSERT_TRUE(output.Available());
  // The player plays until it is let go: a Start that waited for it would never return.
  testing::WriteFileBytes(dir / "hold", "");
  output.Start();
  EXPECT_TRUE(output.IsPlaying());
  std::filesystem::remove(dir / "hold");
  EXPECT_TRUE(WaitUntilStopped(output));
  EXPECT_EQ(testing::ReadFileBytes(dir / "played"), wave.string() + "\n");
  EXPECT_TRUE(reports.empty());
}

TEST_F(PlayerSoundTest, SilenceIsToldOnceWhateverItsCause) {
  struct Case {
    const char* name;
    int playerExit;  // -1: no player at all
    bool waveThere;
    const char* told;
  };
  const Case cases[] = {
      {"no player", -1, true, "no program to play it was found"},
      {"no file", 0, false, "cannot be read"},
      {"the player fails", 1, true, "could not be played"},
  };
  const auto starts = [&] {
    const std::string played = testing::ReadFileBytes(dir / "played");
    return std::count(played.begin(), played.end(), '\n');
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reports.clear();
    std::filesystem::remove(dir / "played");
    std::filesystem::remove(dir / "aplay");
    if (c.playerExit >= 0) MakePlayer("aplay", c.playerExit);
    if (!c.waveThere) std::filesystem::remove(wave);
    {
      PlayerAlarmSound sound(wave.string(), report);
      if (c.playerExit > 0) {
        // The alarm repeats until the player has been started three times; a request while it
        // plays is dropped, so the first two runs have ended, and failed, by then.
        const auto giveUp = std::chrono::steady_clock::now() + 20s;
        while (starts() < 3 && std::chrono::steady_clock::now() < giveUp) {
          sound.PlayAlarm();
          std::this_thread::sleep_for(10ms);
        }
        ASSERT_EQ(starts(), 3);
      } else {
        for (int i = 0; i < 3; ++i) sound.PlayAlarm();
        EXPECT_EQ(starts(), 0);
      }
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(c.told), std::string::npos) << reports[0];
    testing::WriteFileBytes(wave, "RIFF");
  }
}

}  // namespace
}  // namespace glacien::platform
