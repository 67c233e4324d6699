/*
 * Plays the alarm by handing the stored wave file's path to PlaySound on each request.
 */
#include "platform/windows/wave_alarm_sound.h"

#include <windows.h>
// After windows.h:
#include <mmsystem.h>

namespace glacien::platform {

void WaveAlarmSound::PlayAlarm() {
  PlaySoundW(wave_.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT | SND_NOSTOP);
}

}  // namespace glacien::platform
