#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "unitpanel/core/system_ports.h"

namespace glacien {
class Worker;
}

namespace glacien::unitpanel {

// Asks the system to power the PC off without holding up the loop: the request, which may wait
// for a system service that does not answer, runs on a worker, and the answer comes back through
// the worker's event queue. No answer within kDeadline counts as a refusal; a later answer is
// ignored, so the caller hears exactly once.
class PowerOffRequest {
 public:
  static constexpr Millis kDeadline{5000};
  using OnAnswer = std::function<void(bool accepted, std::string refusal)>;

  // Without a worker the request runs on the calling thread and is answered before Request
  // returns (tests in virtual time, whose fakes answer at once).
  PowerOffRequest(Power& power, TimerService& timers, Worker* worker);
  ~PowerOffRequest();
  PowerOffRequest(const PowerOffRequest&) = delete;
  PowerOffRequest& operator=(const PowerOffRequest&) = delete;

  // `onAnswer` runs once on the loop thread: accepted, or refused with the reason in words for
  // the user. A request made while one still waits for its answer shares that answer.
  void Request(OnAnswer onAnswer);
  // The refusal given when the system does not answer in time.
  static std::string NoAnswerText();

 private:
  struct State;
  Power& power_;
  Worker* worker_;
  // Shared with the worker's answer and the deadline, which may outlive this object.
  std::shared_ptr<State> state_;
};

}  // namespace glacien::unitpanel
