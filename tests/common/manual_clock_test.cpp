/*
 * Checks ManualClock, whose virtual time moves only through AdvanceBy or a handler's Sleep. The
 * tests cover firing order by due time, Sleep moving time without firing anything, a late timer
 * firing once rather than catching up, a renewed interval restarting the count, destroyed timers
 * staying silent, and ProcessPendingEvents inside a handler running other due work but not the
 * running handler.
 */
#include "common/manual_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glacien {
namespace {

TEST(ManualClock, FiresDueTimersInOrderOfDueTime) {
  ManualClock clock;
  std::vector<std::string> fired;
  auto slow =
      clock.CreateTimer([&] { fired.push_back("slow@" + std::to_string(clock.Now().count())); });
  auto fast =
      clock.CreateTimer([&] { fired.push_back("fast@" + std::to_string(clock.Now().count())); });
  slow->SetInterval(Millis(3000));
  fast->SetInterval(Millis(1500));
  slow->SetEnabled(true);
  fast->SetEnabled(true);
  // Over 6000 ms fast fires at 1500, 3000, 4500 and 6000, and slow at 3000 and 6000. When both are
  // due, slow fires first: it was armed at 0, while fast was re-armed by its fire at 1500.
  clock.AdvanceBy(Millis(6000));
  EXPECT_EQ(fired, (std::vector<std::string>{"fast@1500", "slow@3000", "fast@3000", "fast@4500",
                                             "slow@6000", "fast@6000"}));
}

TEST(ManualClock, SleepMovesTimeWithoutRunningHandlersAndLateFiresDoNotPileUp) {
  ManualClock clock;
  int fires = 0;
  auto timer = clock.CreateTimer([&] {
    ++fires;
    if (fires == 1) clock.Sleep(Millis(7000));  // a handler blocked far past the interval
  });
  timer->SetInterval(Millis(1000));
  timer->SetEnabled(true);
  clock.AdvanceBy(Millis(1000));
  EXPECT_EQ(fires, 1);
  // The handler's Sleep carried time from 1000 to 8000 inside AdvanceBy(1000) without running
  // anything.
  EXPECT_EQ(clock.Now(), Millis(8000));
  clock.AdvanceBy(Millis(0));
  // The next due time counts from this late fire at 8000, so 8999 passes quietly and 9000 fires.
  EXPECT_EQ(fires, 2);  // one late fire, not seven
  clock.AdvanceBy(Millis(999));
  EXPECT_EQ(fires, 2);
  clock.AdvanceBy(Millis(1));
  EXPECT_EQ(fires, 3);
}

TEST(ManualClock, ReenablingRestartsTheIntervalAndDestroyedTimersNeverFire) {
  ManualClock clock;
  int fires = 0;
  auto timer = clock.CreateTimer([&] { ++fires; });
  timer->SetInterval(Millis(1000));
  timer->SetEnabled(true);
  clock.AdvanceBy(Millis(900));
  // Setting the interval at 900 moves the due time from 1000 to 1900, hence no fire at 1800 and
  // one at 1900.
  timer->SetInterval(Millis(1000));  // a new interval starts now
  clock.AdvanceBy(Millis(900));
  EXPECT_EQ(fires, 0);
  clock.AdvanceBy(Millis(100));
  EXPECT_EQ(fires, 1);
  timer.reset();
  clock.AdvanceBy(Millis(5000));
  EXPECT_EQ(fires, 1);
}

TEST(ManualClock, ProcessPendingEventsRunsPostedWorkAndDueTimersButNeverTheRunningOne) {
  ManualClock clock;
  int outer = 0, inner = 0, posted = 0;
  std::unique_ptr<Timer> other = clock.CreateTimer([&] { ++inner; });
  auto timer = clock.CreateTimer([&] {
    ++outer;
    clock.Sleep(Millis(2000));
    clock.ProcessPendingEvents();  // pumping inside a handler, as a long operation does
  });
  timer->SetInterval(Millis(1000));
  other->SetInterval(Millis(1500));
  timer->SetEnabled(true);
  other->SetEnabled(true);
  clock.Post([&] { ++posted; });
  clock.AdvanceBy(Millis(1000));
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(outer, 1);
  // Sleep moved time to 3000. The pump ran other, due at 1500, but not timer itself, although it
  // was due again at 2000, so outer stays 1.
  EXPECT_EQ(inner, 1);  // came due during the pump
}

}  // namespace
}  // namespace glacien
