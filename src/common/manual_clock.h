#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "common/clock.h"

namespace glacien {

// Virtual time for tests and the simulated unit's own tests: Sleep advances time without running
// anything, ProcessPendingEvents runs queued work and every timer already due, and AdvanceBy
// moves time forward firing each due timer in order, as a message loop would.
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
  class ManualTimer;
  friend class ManualTimer;
  struct TimerState {
    std::function<void()> onTimeout;
    Millis interval{1000};
    Millis due{0};
    bool enabled = false;
    bool running = false;
    uint64_t order = 0;
  };
  // Fires the earliest timer due at or before `limit`; false when none is.
  bool FireNextDue(Millis limit);

  Millis now_{0};
  std::chrono::system_clock::time_point wallStart_;
  uint64_t nextId_ = 1;
  uint64_t nextOrder_ = 1;
  std::map<uint64_t, std::shared_ptr<TimerState>> timers_;
  std::mutex queueMutex_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace glacien
