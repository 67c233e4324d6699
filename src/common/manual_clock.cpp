/*
 * Virtual time moved only by its caller, through Sleep, AdvanceTo or a timer's fire; the
 * TimerSchedule picks each timer. Posted work waits in a locked queue until RunQueued, which also
 * runs around each fire.
 */
#include "common/manual_clock.h"

#include <algorithm>

namespace glacien {

ManualClock::ManualClock(std::chrono::system_clock::time_point wallStart) : wallStart_(wallStart) {}

ManualClock::~ManualClock() = default;

Millis ManualClock::Now() const {
  return now_;
}

std::chrono::system_clock::time_point ManualClock::WallNow() const {
  return wallStart_ + now_;
}

void ManualClock::Sleep(Millis duration) {
  if (duration.count() > 0) now_ += duration;
}

void ManualClock::ProcessPendingEvents() {
  RunQueued();
  while (FireNextDue(now_)) {
  }
}

std::unique_ptr<Timer> ManualClock::CreateTimer(std::function<void()> onTimeout) {
  return schedule_.CreateTimer(std::move(onTimeout));
}

void ManualClock::Post(std::function<void()> work) {
  std::lock_guard lock(queueMutex_);
  queue_.push_back(std::move(work));
}

void ManualClock::RunQueued() {
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(queueMutex_);
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    // Unlocked while it runs, so work may Post more; the loop ends only on an empty queue.
    work();
  }
}

bool ManualClock::FireNextDue(Millis limit) {
  const auto due = schedule_.NextDue();
  if (!due || *due > limit) return false;
  // Time jumps to the fire, as if the loop had waited for it; a timer already late fires now.
  now_ = std::max(now_, *due);
  schedule_.FireNextDue(now_);
  RunQueued();
  return true;
}

void ManualClock::AdvanceTo(Millis when) {
  RunQueued();
  // Example: a 100 ms timer enabled at 0 and AdvanceTo(250) fire it at 100 and 200, then leave
  // now_ at 250 with the next fire due at 300.
  while (FireNextDue(when)) {
  }
  now_ = std::max(now_, when);
}

void ManualClock::AdvanceBy(Millis duration) {
  AdvanceTo(now_ + duration);
}

}  // namespace glacien
