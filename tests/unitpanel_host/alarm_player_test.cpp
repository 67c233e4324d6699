/*
 * Drives AlarmPlayer against a fake SoundOutput that counts starts and reports availability and
 * playing state as each test sets them. This shows that a request made while the fake still
 * reports playing, or while it is unavailable, starts nothing.
 */
#include <gtest/gtest.h>

#include "unitpanel/core/alarm_player.h"

namespace glacien::unitpanel {
namespace {

class FakeOutput final : public SoundOutput {
 public:
  bool Available() override { return available; }
  bool IsPlaying() override { return playing; }
  void Start() override {
    ++starts;
    playing = true;
  }
  bool available = true;
  bool playing = false;
  int starts = 0;
};

TEST(AlarmPlayerTest, RequestsWhilePlayingAreDroppedNotQueued) {
  FakeOutput out;
  AlarmPlayer player(out);
  player.PlayAlarm();
  player.PlayAlarm();
  player.PlayAlarm();
  EXPECT_EQ(out.starts, 1);
  out.playing = false;  // the sound ended
  player.PlayAlarm();
  EXPECT_EQ(out.starts, 2);
}

TEST(AlarmPlayerTest, NothingStartsWithoutFileOrDevice) {
  FakeOutput out;
  out.available = false;
  AlarmPlayer player(out);
  player.PlayAlarm();
  EXPECT_EQ(out.starts, 0);
}

}  // namespace
}  // namespace glacien::unitpanel
