#pragma once

#include <chrono>
#include <thread>

#include "common/clock.h"

namespace glacien {

// Real time without an event loop, for code that only needs to wait (a tool, a test against
// real hardware). It has no timers or queued events to run.
class SteadyClock final : public Clock {
 public:
  Millis Now() const override {
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
  }
  std::chrono::system_clock::time_point WallNow() const override {
    return std::chrono::system_clock::now();
  }
  void Sleep(Millis duration) override { std::this_thread::sleep_for(duration); }
  void ProcessPendingEvents() override {}
};

}  // namespace glacien
