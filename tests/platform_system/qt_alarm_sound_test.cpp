#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/linux/system/qt_alarm_sound.h"
#include "platform_system/qt_app.h"

namespace glacien::platform {
namespace {

TEST(QtAlarmSoundTest, MissingFileStaysSilent) {
  testing::QtApp();
  QTemporaryDir dir;
  QtSoundOutput output(dir.filePath("Alarm.wav"));
  EXPECT_FALSE(output.Available());
  QtAlarmSound sound(dir.filePath("Alarm.wav"));
  sound.PlayAlarm();
  sound.PlayAlarm();
  QCoreApplication::processEvents();
}

// With an audio device the sound counts as playing from the request on, even while the file is
// still loading, so a second request cannot start it twice; without one nothing starts.
TEST(QtAlarmSoundTest, ShippedFileCountsAsPlayingAtOnce) {
  testing::QtApp();
  QtSoundOutput output(GLACIEN_PACKAGING_DIR "/Alarm.wav");
  unitpanel::AlarmPlayer player(output);
  player.PlayAlarm();
  EXPECT_EQ(output.IsPlaying(), output.Available());
  player.PlayAlarm();
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace glacien::platform
