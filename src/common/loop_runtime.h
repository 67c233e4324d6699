#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "common/clock.h"
#include "common/timer_schedule.h"

namespace glacien {

// Real time with a message loop of its own, for front ends without a GUI toolkit (the console
// programs of a build without Qt). Timers and queued work run on the thread that calls Run, which
// is the thread that made the loop. A timer may be set from another thread (the simulated unit
// reschedules itself from the USB worker): the change is handed to the loop's thread, in order.
class LoopRuntime final : public Clock, public TimerService, public EventQueue {
 public:
  LoopRuntime();
  ~LoopRuntime() override;

  Millis Now() const override;
  std::chrono::system_clock::time_point WallNow() const override;
  void Sleep(Millis duration) override;
  void ProcessPendingEvents() override;

  std::unique_ptr<Timer> CreateTimer(std::function<void()> onTimeout) override;
  void Post(std::function<void()> work) override;
  // Queues work that is in no hurry: it does not wake the loop, but runs with the next timer or
  // posted work. May be called from any thread.
  void PostUnhurried(std::function<void()> work);

  // Runs queued work and timers until Quit; returns Quit's code.
  int Run();
  // Ends Run after the work in hand. May be called from any thread.
  void Quit(int code = 0);

 private:
  bool RunOneQueued();

  std::chrono::steady_clock::time_point start_;
  std::thread::id owner_ = std::this_thread::get_id();
  TimerSchedule schedule_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool quit_ = false;
  int exitCode_ = 0;
};

}  // namespace glacien
