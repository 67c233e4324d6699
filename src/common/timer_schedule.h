#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "common/clock.h"

namespace glacien {

// The timer table behind the event loop and the virtual clock of the tests, so that virtual time
// runs the same rules as the programs. Its owner brings "now", waits, and says when to fire; the
// schedule decides which timer fires and when each is due next.
//
// Timers due at the same time fire in the order they were armed: enabling a timer, changing its
// interval while enabled, or its own fire arms it again. A late fire keeps the timer's rhythm, so
// timers started together keep firing together; one later than a whole interval brings no burst
// of catch-up fires, the rhythm starts again from the fire.
class TimerSchedule {
 public:
  // Applies a timer's change. A loop whose timers are set from other threads hands the change to
  // its own thread; the change holds what it needs, so it may run after the Timer is gone.
  using Handover = std::function<void(std::function<void()> change)>;

  // `now` is the owner's time, read when a timer is armed. Without a handover, changes apply at
  // once.
  explicit TimerSchedule(std::function<Millis()> now, Handover handover = {});
  ~TimerSchedule();
  TimerSchedule(const TimerSchedule&) = delete;
  TimerSchedule& operator=(const TimerSchedule&) = delete;

  // Disabled, with an interval of 1000 ms. The Timer must not outlive the schedule.
  std::unique_ptr<Timer> CreateTimer(std::function<void()> onTimeout);

  // When the earliest enabled timer is due; a timer whose handler is running is not waited for.
  std::optional<Millis> NextDue() const;
  // Fires the earliest timer due at or before `now`, taking `now` as the time of the fire;
  // false when none is due.
  bool FireNextDue(Millis now);

 private:
  class ScheduledTimer;
  struct State {
    std::function<void()> onTimeout;
    Millis interval{1000};
    Millis due{0};
    bool enabled = false;
    bool running = false;
    uint64_t order = 0;
  };
  void Arm(State& state, Millis due);
  // The earliest enabled, idle timer, the older arming first among equal due times.
  std::shared_ptr<State> Earliest() const;

  std::function<Millis()> now_;
  Handover handover_;
  uint64_t nextId_ = 1;
  uint64_t nextOrder_ = 1;
  std::map<uint64_t, std::shared_ptr<State>> timers_;
};

}  // namespace glacien
