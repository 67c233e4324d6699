#pragma once

#include <functional>
#include <thread>

#include "common/clock.h"

namespace glacien::platform {

// SIGTERM and SIGINT as events: while an instance lives, each such signal runs the handler on the
// event queue's thread, so that the program's close sequence runs as for any other close. The
// signals are taken over before the handler exists (the start), and one that comes before it is
// acted on as soon as it is given. A signal handler may do next to nothing, so it only writes a
// byte to a pipe; a thread of this object waits on the pipe and posts. One instance per process.
class TerminationSignals final {
 public:
  explicit TerminationSignals(EventQueue& events);
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // False when the signals could not be taken over; they then end the program as by default.
  bool active() const { return thread_.joinable(); }
  // Call on the event queue's thread.
  void Handle(std::function<void()> onSignal);

 private:
  EventQueue& events_;
  // Touched on the event queue's thread only.
  std::function<void()> onSignal_;
  bool pending_ = false;
  std::thread thread_;
};

}  // namespace glacien::platform
