#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace glacien {

using Millis = std::chrono::milliseconds;

// Time as the programs see it. Every pause, interval and "now" goes through here so that tests
// can run hours of virtual time in milliseconds.
class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time since an arbitrary origin.
  virtual Millis Now() const = 0;
  // Wall-clock time, for log records and reminders.
  virtual std::chrono::system_clock::time_point WallNow() const = 0;
  // Blocks the calling thread; handlers do not run meanwhile (a plain pause).
  virtual void Sleep(Millis duration) = 0;
  // Runs queued events and due timers once, as a window program does when it pumps messages.
  virtual void ProcessPendingEvents() = 0;
};

// A window-style timer: enabling it (or changing its interval while enabled) starts a fresh
// interval; a handler that takes longer than the interval does not make fires pile up.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void SetInterval(Millis interval) = 0;
  virtual Millis Interval() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
};

class TimerService {
 public:
  virtual ~TimerService() = default;
  // The timer starts disabled with an interval of 1000 ms. The handler runs on the GUI thread.
  virtual std::unique_ptr<Timer> CreateTimer(std::function<void()> onTimeout) = 0;
};

// Hands work to the GUI thread. Post may be called from any thread.
class EventQueue {
 public:
  virtual ~EventQueue() = default;
  virtual void Post(std::function<void()> work) = 0;
};

}  // namespace glacien
