#pragma once

#include "unitpanel/core/system_ports.h"

namespace glacien::unitpanel {

// What a platform's audio output offers for playing the alarm file.
class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // False when the file is missing or unreadable or there is no audio device.
  virtual bool Available() = 0;
  virtual bool IsPlaying() = 0;
  // Starts playing and returns at once.
  virtual void Start() = 0;
};

// The alarm repeats every few hundred milliseconds during a count-down, far more often than the
// sound lasts: a request while the sound still plays is dropped rather than queued or mixed.
class AlarmPlayer final : public Sound {
 public:
  explicit AlarmPlayer(SoundOutput& output) : output_(output) {}

  void PlayAlarm() override {
    if (!output_.Available() || output_.IsPlaying()) return;
    output_.Start();
  }

 private:
  SoundOutput& output_;
};

}  // namespace glacien::unitpanel
