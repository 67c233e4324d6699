#pragma once

#include <filesystem>

#include "unitpanel/core/system_ports.h"

namespace glacien::platform {

// The alarm sound through PlaySound: played asynchronously, never over itself (a request while
// it still plays is dropped), and silent when the file or the audio device is missing rather
// than playing the system's default sound.
class WaveAlarmSound final : public unitpanel::Sound {
 public:
  explicit WaveAlarmSound(std::filesystem::path wave) : wave_(std::move(wave)) {}
  void PlayAlarm() override;

 private:
  std::filesystem::path wave_;
};

}  // namespace glacien::platform
