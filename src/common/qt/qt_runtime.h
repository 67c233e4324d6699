#pragma once

#include <QElapsedTimer>
#include <QObject>

#include "common/clock.h"

namespace glacien {

// The real clock, timers and event queue, on the QtCore event loop of the GUI thread.
class QtRuntime final : public Clock, public TimerService, public EventQueue {
 public:
  QtRuntime();

  Millis Now() const override;
  std::chrono::system_clock::time_point WallNow() const override;
  void Sleep(Millis duration) override;
  void ProcessPendingEvents() override;

  std::unique_ptr<Timer> CreateTimer(std::function<void()> onTimeout) override;
  void Post(std::function<void()> work) override;

 private:
  QElapsedTimer elapsed_;
  QObject context_;
};

}  // namespace glacien
