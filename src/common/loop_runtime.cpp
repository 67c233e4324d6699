#include "common/loop_runtime.h"

#include <thread>

namespace glacien {

class LoopRuntime::LoopTimer final : public Timer {
 public:
  LoopTimer(LoopRuntime& loop, uint64_t id, std::shared_ptr<TimerState> state)
      : loop_(loop), id_(id), state_(std::move(state)) {}
  ~LoopTimer() override { loop_.timers_.erase(id_); }

  void SetInterval(Millis interval) override {
    OnLoopThread([&loop = loop_, interval](TimerState& state) {
      state.interval = interval;
      if (state.enabled) Restart(loop, state);
    });
  }
  Millis Interval() const override { return state_->interval; }
  void SetEnabled(bool enabled) override {
    OnLoopThread([&loop = loop_, enabled](TimerState& state) {
      if (enabled && !state.enabled) {
        state.enabled = true;
        Restart(loop, state);
      } else if (!enabled) {
        state.enabled = false;
      }
    });
  }
  bool Enabled() const override { return state_->enabled; }

 private:
  static void Restart(LoopRuntime& loop, TimerState& state) {
    state.due = loop.Now() + state.interval;
    state.order = loop.nextOrder_++;
  }
  // The state belongs to the loop's thread. A change from elsewhere keeps the state alive until
  // it is applied, even when the timer is gone by then.
  template <typename Change>
  void OnLoopThread(Change change) {
    if (std::this_thread::get_id() == loop_.owner_) {
      change(*state_);
      return;
    }
    loop_.Post([state = state_, change] { change(*state); });
  }
  LoopRuntime& loop_;
  uint64_t id_;
  std::shared_ptr<TimerState> state_;
};

LoopRuntime::LoopRuntime() : start_(std::chrono::steady_clock::now()) {}

LoopRuntime::~LoopRuntime() = default;

Millis LoopRuntime::Now() const {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - start_);
}

std::chrono::system_clock::time_point LoopRuntime::WallNow() const {
  return std::chrono::system_clock::now();
}

void LoopRuntime::Sleep(Millis duration) {
  if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

void LoopRuntime::ProcessPendingEvents() {
  // Only what is in hand now: work posted meanwhile waits for the next pump.
  size_t queued;
  {
    std::lock_guard lock(mutex_);
    queued = queue_.size();
  }
  while (queued-- > 0 && RunOneQueued()) {
  }
  while (FireOneDue()) {
  }
}

std::unique_ptr<Timer> LoopRuntime::CreateTimer(std::function<void()> onTimeout) {
  auto state = std::make_shared<TimerState>();
  state->onTimeout = std::move(onTimeout);
  const uint64_t id = nextId_++;
  timers_[id] = state;
  return std::make_unique<LoopTimer>(*this, id, std::move(state));
}

void LoopRuntime::Post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void LoopRuntime::PostUnhurried(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(work));
}

void LoopRuntime::Quit(int code) {
  {
    std::lock_guard lock(mutex_);
    if (!quit_) exitCode_ = code;
    quit_ = true;
  }
  wake_.notify_one();
}

bool LoopRuntime::RunOneQueued() {
  std::function<void()> work;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    work = std::move(queue_.front());
    queue_.pop_front();
  }
  work();
  return true;
}

bool LoopRuntime::FireOneDue() {
  const Millis now = Now();
  std::shared_ptr<TimerState> next;
  for (auto& [id, state] : timers_) {
    if (!state->enabled || state->running || state->due > now) continue;
    if (!next || state->due < next->due || (state->due == next->due && state->order < next->order))
      next = state;
  }
  if (!next) return false;
  // The next fire keeps the timer's rhythm, as the precise timers of GUI toolkits do: timers
  // started together keep firing together, in one wake-up of the loop. A fire later than a whole
  // interval brings no burst of catch-up fires; the rhythm starts again from now.
  next->due += next->interval;
  if (next->due <= now) next->due = now + next->interval;
  next->order = nextOrder_++;
  next->running = true;
  next->onTimeout();  // may destroy the Timer; `next` keeps the state alive
  next->running = false;
  return true;
}

Millis LoopRuntime::NextDue() const {
  Millis due = Millis::max();
  for (const auto& [id, state] : timers_)
    if (state->enabled && !state->running && state->due < due) due = state->due;
  return due;
}

int LoopRuntime::Run() {
  for (;;) {
    while (RunOneQueued()) {
    }
    while (FireOneDue()) {
      while (RunOneQueued()) {
      }
    }
    std::unique_lock lock(mutex_);
    if (quit_) {
      quit_ = false;
      return exitCode_;
    }
    if (!queue_.empty()) continue;
    const Millis due = NextDue();
    if (due == Millis::max()) {
      wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
    } else {
      wake_.wait_until(lock, start_ + due, [this] { return quit_ || !queue_.empty(); });
    }
  }
}

}  // namespace glacien
