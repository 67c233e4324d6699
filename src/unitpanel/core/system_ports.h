#pragma once

#include <string>

namespace glacien::unitpanel {

// Switches the PC off.
class Power {
 public:
  virtual ~Power() = default;
  // Asks the system to power off, without asking the user. Returns an empty string when the
  // request was accepted, otherwise what went wrong in words for the user.
  virtual std::string RequestPowerOff() = 0;
};

// Plays the alarm sound.
class Sound {
 public:
  virtual ~Sound() = default;
  // Starts the alarm sound and returns at once. A sound still playing is not started again, so
  // sounds never overlap; a missing file or no audio device stays silent.
  virtual void PlayAlarm() = 0;
};

}  // namespace glacien::unitpanel
