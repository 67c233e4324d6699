#pragma once

#include <QSoundEffect>
#include <QString>

#include "unitpanel/core/alarm_player.h"

namespace glacien::platform {

// Plays a wave file on the default audio output without blocking the GUI thread. Lives on the
// GUI thread; the sound plays while the event loop runs.
class QtSoundOutput final : public unitpanel::SoundOutput {
 public:
  explicit QtSoundOutput(const QString& wavePath);
  ~QtSoundOutput() override;
  QtSoundOutput(const QtSoundOutput&) = delete;
  QtSoundOutput& operator=(const QtSoundOutput&) = delete;

  bool Available() override;
  bool IsPlaying() override;
  void Start() override;

 private:
  QString path_;
  QSoundEffect effect_;
  bool startRequested_ = false;
};

// The alarm sound of the control centre: QtSoundOutput behind the non-overlapping player.
class QtAlarmSound final : public unitpanel::Sound {
 public:
  explicit QtAlarmSound(const QString& wavePath) : output_(wavePath), player_(output_) {}
  void PlayAlarm() override { player_.PlayAlarm(); }

 private:
  QtSoundOutput output_;
  unitpanel::AlarmPlayer player_;
};

}  // namespace glacien::platform
