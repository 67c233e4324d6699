#pragma once

#include <functional>
#include <thread>

#include "common/clock.h"

namespace glacien::platform {

// SIGTERM and SIGINT as events: while an instance lives, each such signal runs `onSignal` on the
// event queue's thread, so that the program's close sequence runs as for any other close. A
// signal handler may do next to nothing, so it only writes a byte to a pipe; a thread of this
// object waits on the pipe and posts. One instance per process.
class TerminationSignals final {
 public:
  TerminationSignals(EventQueue& events, std::function<void()> onSignal);
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // False when the signals could not be taken over; they then end the program as by default.
  bool active() const { return thread_.joinable(); }

 private:
  EventQueue& events_;
  std::function<void()> onSignal_;
  std::thread thread_;
};

}  // namespace glacien::platform
