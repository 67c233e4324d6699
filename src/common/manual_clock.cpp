#include "common/manual_clock.h"

#include <algorithm>

namespace glacien {

class ManualClock::ManualTimer final : public Timer {
 public:
  ManualTimer(ManualClock& clock, uint64_t id, std::shared_ptr<TimerState> state)
      : clock_(clock), id_(id), state_(std::move(state)) {}
  ~ManualTimer() override { clock_.timers_.erase(id_); }

  void SetInterval(Millis interval) override {
    state_->interval = interval;
    if (state_->enabled) Restart();
  }
  Millis Interval() const override { return state_->interval; }
  void SetEnabled(bool enabled) override {
    if (enabled && !state_->enabled) {
      state_->enabled = true;
      Restart();
    } else if (!enabled) {
      state_->enabled = false;
    }
  }
  bool Enabled() const override { return state_->enabled; }

 private:
  void Restart() {
    state_->due = clock_.now_ + state_->interval;
    state_->order = clock_.nextOrder_++;
  }
  ManualClock& clock_;
  uint64_t id_;
  std::shared_ptr<TimerState> state_;
};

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
  auto state = std::make_shared<TimerState>();
  state->onTimeout = std::move(onTimeout);
  const uint64_t id = nextId_++;
  timers_[id] = state;
  return std::make_unique<ManualTimer>(*this, id, std::move(state));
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
    work();
  }
}

bool ManualClock::FireNextDue(Millis limit) {
  std::shared_ptr<TimerState> next;
  for (auto& [id, state] : timers_) {
    if (!state->enabled || state->running || state->due > limit) continue;
    if (!next || state->due < next->due || (state->due == next->due && state->order < next->order))
      next = state;
  }
  if (!next) return false;
  now_ = std::max(now_, next->due);
  // The next interval counts from when this fire was taken, as with window timers; a late fire
  // does not produce a burst of catch-up fires.
  next->due = now_ + next->interval;
  next->order = nextOrder_++;
  next->running = true;
  next->onTimeout();  // may destroy the Timer; `next` keeps the state alive
  next->running = false;
  RunQueued();
  return true;
}

void ManualClock::AdvanceTo(Millis when) {
  RunQueued();
  while (FireNextDue(when)) {
  }
  now_ = std::max(now_, when);
}

void ManualClock::AdvanceBy(Millis duration) {
  AdvanceTo(now_ + duration);
}

}  // namespace glacien
