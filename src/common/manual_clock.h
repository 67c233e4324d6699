#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "common/clock.h"
#include "common/timer_schedule.h"

namespace glacien {

// Virtual time for tests and the simulated unit's own tests: Sleep advances time without running
// anything, ProcessPendingEvents runs queued work and every timer already due, and AdvanceBy
// moves time forward firing each due timer in order, by the event loop's own timer schedule.
class ManualClock final : public Clock, public TimerService, public EventQueue {
 public:
  explicit ManualClock(
      std::chrono::system_clock::time_point wallStart = std::chrono::system_clock::time_point{});
  ~ManualClock() override;

  Millis Now() const override;
  std::chrono::system_clock::time_point WallNow() const override;
  void Sleep(Millis duration) override;
  void ProcessPendingEvents() override;

  std::unique_ptr<Timer> CreateTimer(std::function<void()> onTimeout) override;
  void Post(std::function<void()> work) override;

  // The message loop for a while: fires due timers in order of their due time.
  void AdvanceBy(Millis duration);
  void AdvanceTo(Millis when);
  // Runs queued work until the queue is empty (work may post more work).
  void RunQueued();

 private:
  // Moves time to the earliest timer due at or before `limit` and fires it; false when none is.
  bool FireNextDue(Millis limit);

  Millis now_{0};
  std::chrono::system_clock::time_point wallStart_;
  TimerSchedule schedule_{[this] { return now_; }};
  std::mutex queueMutex_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace glacien
