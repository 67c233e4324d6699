/*
 * Keeps each timer's state in a shared State record, mapped by id while its Timer lives. The owner
 * waits until NextDue and calls FireNextDue, which takes the earliest idle enabled record, re-arms
 * it, then runs its handler.
 */
#include "common/timer_schedule.h"

namespace glacien {

class TimerSchedule::ScheduledTimer final : public Timer {
 public:
  ScheduledTimer(TimerSchedule& schedule, uint64_t id, std::shared_ptr<State> state)
      : schedule_(schedule), id_(id), state_(std::move(state)) {}
  ~ScheduledTimer() override { schedule_.timers_.erase(id_); }

  void SetInterval(Millis interval) override {
    Change([&schedule = schedule_, interval](State& state) {
      state.interval = interval;
      if (state.enabled) schedule.Arm(state, schedule.now_() + interval);
    });
  }
  Millis Interval() const override { return state_->interval; }
  void SetEnabled(bool enabled) override {
    Change([&schedule = schedule_, enabled](State& state) {
      // Enabling a timer already enabled does not re-arm it, and disabling keeps its due time,
      // which is replaced when it is enabled again.
      if (enabled && !state.enabled) {
        state.enabled = true;
        schedule.Arm(state, schedule.now_() + state.interval);
      } else if (!enabled) {
        state.enabled = false;
      }
    });
  }
  bool Enabled() const override { return state_->enabled; }

 private:
  template <typename Apply>
  void Change(Apply apply) {
    if (!schedule_.handover_) {
      apply(*state_);
      return;
    }
    // The copy of state_ keeps the record alive if the Timer is destroyed before the change runs.
    schedule_.handover_([state = state_, apply] { apply(*state); });
  }

  TimerSchedule& schedule_;
  uint64_t id_;
  std::shared_ptr<State> state_;
};

TimerSchedule::TimerSchedule(std::function<Millis()> now, Handover handover)
    : now_(std::move(now)), handover_(std::move(handover)) {}

TimerSchedule::~TimerSchedule() = default;

std::unique_ptr<Timer> TimerSchedule::CreateTimer(std::function<void()> onTimeout) {
  auto state = std::make_shared<State>();
  state->onTimeout = std::move(onTimeout);
  const uint64_t id = nextId_++;
  timers_[id] = state;
  return std::make_unique<ScheduledTimer>(*this, id, std::move(state));
}

void TimerSchedule::Arm(State& state, Millis due) {
  state.due = due;
  state.order = nextOrder_++;
}

std::shared_ptr<TimerSchedule::State> TimerSchedule::Earliest() const {
  std::shared_ptr<State> earliest;
  for (const auto& [id, state] : timers_) {
    // Skipping a running timer keeps a handler that pumps events from firing itself again.
    if (!state->enabled || state->running) continue;
    if (!earliest || state->due < earliest->due ||
        (state->due == earliest->due && state->order < earliest->order))
      earliest = state;
  }
  return earliest;
}

std::optional<Millis> TimerSchedule::NextDue() const {
  const auto earliest = Earliest();
  if (!earliest) return std::nullopt;
  return earliest->due;
}

bool TimerSchedule::FireNextDue(Millis now) {
  // Picked one at a time: a handler may disable, destroy or re-arm any timer, itself included.
  const auto next = Earliest();
  if (!next || next->due > now) return false;
  // Example with a 100 ms interval due at 100: fired at 130 it is next due at 200; fired at 250,
  // 200 is already past, so it is due at 350.
  Millis due = next->due + next->interval;
  if (due <= now) due = now + next->interval;
  // Armed before the handler, so a SetInterval or a disable from inside the handler overrides this
  // re-arming.
  Arm(*next, due);
  next->running = true;
  next->onTimeout();  // may destroy the Timer; `next` keeps the state alive
  next->running = false;
  return true;
}

}  // namespace glacien
