#include "unitpanel/core/power_off_request.h"

#include <exception>

#include "common/worker.h"

namespace glacien::unitpanel {

struct PowerOffRequest::State {
  // Counts the requests sent, so that the answer to an abandoned one is known as late.
  uint64_t sent = 0;
  std::vector<OnAnswer> waiting;
  std::unique_ptr<Timer> deadline;

  void Answer(uint64_t request, bool accepted, const std::string& refusal) {
    if (request != sent || waiting.empty()) return;  // late, or answered by the deadline
    deadline->SetEnabled(false);
    // A caller may ask again from its answer.
    const std::vector<OnAnswer> callers = std::move(waiting);
    waiting.clear();
    for (const OnAnswer& call : callers) call(accepted, refusal);
  }
};

PowerOffRequest::PowerOffRequest(Power& power, TimerService& timers, Worker* worker)
    : power_(power), worker_(worker), state_(std::make_shared<State>()) {
  std::weak_ptr<State> weak = state_;
  state_->deadline = timers.CreateTimer([weak] {
    if (const auto state = weak.lock()) state->Answer(state->sent, false, NoAnswerText());
  });
  state_->deadline->SetInterval(kDeadline);
}

PowerOffRequest::~PowerOffRequest() {
  state_->deadline->SetEnabled(false);
}

std::string PowerOffRequest::NoAnswerText() {
  return "Power-off failed: the system gave no answer in " +
         std::to_string(kDeadline.count() / 1000) + " s";
}

void PowerOffRequest::Request(OnAnswer onAnswer) {
  if (worker_ == nullptr) {
    std::string refusal;
    try {
      refusal = power_.RequestPowerOff();
    } catch (const std::exception& e) {
      refusal = std::string("Power-off failed: ") + e.what();
    }
    onAnswer(refusal.empty(), refusal);
    return;
  }
  const bool underWay = !state_->waiting.empty();
  state_->waiting.push_back(std::move(onAnswer));
  if (underWay) return;
  const uint64_t request = ++state_->sent;
  state_->deadline->SetEnabled(true);
  auto refusal = std::make_shared<std::string>();
  std::weak_ptr<State> weak = state_;
  worker_->Run(
      [&power = power_, refusal] {
        // Nothing may escape the worker's thread; a failure is a refusal like any other.
        try {
          *refusal = power.RequestPowerOff();
        } catch (const std::exception& e) {
          *refusal = std::string("Power-off failed: ") + e.what();
        }
      },
      [weak, request, refusal] {
        if (const auto state = weak.lock()) state->Answer(request, refusal->empty(), *refusal);
      });
}

}  // namespace glacien::unitpanel
