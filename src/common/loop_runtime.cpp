/*
 * A message loop on real steady time: any thread queues work under the mutex, and Run on the
 * owning thread drains the queue, fires due timers, then waits on the condition variable for the
 * next due time, new work or Quit. Timer changes from other threads go through the same queue, in
 * order.
 */
#include "common/loop_runtime.h"

#include <thread>

namespace glacien {

LoopRuntime::LoopRuntime()
    : start_(std::chrono::steady_clock::now()),
      schedule_([this] { return Now(); },
                // Timers belong to the loop's thread; the simulated unit sets its own from the
                // USB worker.
                [this](std::function<void()> change) {
                  // On the owning thread the change applies at once, so a handler's own SetEnabled
                  // takes effect before the next pick; from elsewhere it is queued behind earlier
                  // posts.
                  if (std::this_thread::get_id() == owner_)
                    change();
                  else
                    Post(std::move(change));
                }) {}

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
  while (schedule_.FireNextDue(Now())) {
  }
}

std::unique_ptr<Timer> LoopRuntime::CreateTimer(std::function<void()> onTimeout) {
  return schedule_.CreateTimer(std::move(onTimeout));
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
    // The first Quit's code wins; a later call before Run returns keeps it.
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
  // Run outside the lock so the work may Post or Quit without deadlock.
  work();
  return true;
}

int LoopRuntime::Run() {
  for (;;) {
    while (RunOneQueued()) {
    }
    while (schedule_.FireNextDue(Now())) {
      while (RunOneQueued()) {
      }
    }
    std::unique_lock lock(mutex_);
    if (quit_) {
      quit_ = false;
      return exitCode_;
    }
    if (!queue_.empty()) continue;
    const auto due = schedule_.NextDue();
    if (!due) {
      wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
    } else {
      // Due times are offsets from start_, the same origin as Now, so start_ + due is a
      // steady_clock point; PostUnhurried work, which sends no notify, waits for that time, a Post
      // or Quit.
      wake_.wait_until(lock, start_ + *due, [this] { return quit_ || !queue_.empty(); });
    }
  }
}

}  // namespace glacien
