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

// A desktop notification that stays until withdrawn: what is wrong, with a "Cancel shutdown"
// action while a count-down runs.
class AlarmNotifier {
 public:
  virtual ~AlarmNotifier() = default;
  // Replaces the notification shown, if any.
  // `critical`: the count-down to a power-off, which may interrupt the user; anything else is
  // told at normal urgency.
  virtual void Show(const std::string& summary, const std::string& body, bool offerCancel,
                    bool critical) = 0;
  virtual void Withdraw() = 0;
};

}  // namespace glacien::unitpanel
