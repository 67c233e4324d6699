#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "unitpanel/core/alarm_player.h"

namespace glacien::platform {

// Plays the alarm's wave file through a player program of the system (PulseAudio's paplay,
// PipeWire's pw-play or ALSA's aplay, the first found on PATH), started with an argument list and
// never waited for: the program without a window links no sound library of its own. Without a
// player or the file the alarm stays silent, and `report` says so once.
class PlayerSoundOutput final : public unitpanel::SoundOutput {
 public:
  using Report = std::function<void(const std::string&)>;
  PlayerSoundOutput(std::string wavePath, Report report,
                    std::vector<std::string> players = {"paplay", "pw-play", "aplay"});
  ~PlayerSoundOutput() override;
  PlayerSoundOutput(const PlayerSoundOutput&) = delete;
  PlayerSoundOutput& operator=(const PlayerSoundOutput&) = delete;

  bool Available() override;
  bool IsPlaying() override;
  void Start() override;

  // The player's path, or empty when none was found.
  const std::string& player() const { return player_; }

 private:
  std::string path_;
  Report report_;
  std::string player_;
  pid_t playing_ = -1;
  bool told_ = false;
};

class PlayerAlarmSound final : public unitpanel::Sound {
 public:
  PlayerAlarmSound(std::string wavePath, PlayerSoundOutput::Report report)
      : output_(std::move(wavePath), std::move(report)), player_(output_) {}
  void PlayAlarm() override { player_.PlayAlarm(); }

 private:
  PlayerSoundOutput output_;
  unitpanel::AlarmPlayer player_;
};

}  // namespace glacien::platform
