#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "common/manual_clock.h"
#include "common/worker.h"
#include "support/thread_signals.h"
#include "unitpanel/core/power_off_request.h"

namespace glacien::unitpanel {
namespace {

// A system that answers with `answer`, or first waits for `hold` to open, as a logind that
// does not answer does.
struct HeldPower final : Power {
  std::string RequestPowerOff() override {
    calls.Add();
    if (hold != nullptr) hold->Wait();
    return answer;
  }
  testing::Count calls;
  std::string answer;
  testing::Gate* hold = nullptr;
};

struct Answer {
  bool accepted;
  std::string refusal;
};

class PowerOffRequestTest : public ::testing::Test {
 protected:
  // A failed check must not leave the worker's thread waiting for ever.
  ~PowerOffRequestTest() override { Release(); }
  void Hold() { power.hold = &hold; }
  void Release() { hold.Open(); }
  PowerOffRequest::OnAnswer Record() {
    return [this](bool accepted, std::string refusal) {
      answers.push_back({accepted, std::move(refusal)});
    };
  }
  // The worker's answer reaches the loop.
  void Deliver() {
    worker.WaitIdle();
    clock.RunQueued();
  }

  ManualClock clock;
  testing::Gate hold;
  HeldPower power;
  ThreadWorker worker{clock};
  std::vector<Answer> answers;
};

TEST_F(PowerOffRequestTest, TheSystemsAnswerComesBackOnTheLoopWithOrWithoutAWorker) {
  const struct {
    const char* answer;
    bool accepted;
  } cases[] = {{"", true}, {"Power-off failed: Access denied", false}};
  for (const auto& c : cases) {
    power.answer = c.answer;
    for (Worker* on : {static_cast<Worker*>(nullptr), static_cast<Worker*>(&worker)}) {
      answers.clear();
      PowerOffRequest request(power, clock, on);
      request.Request(Record());
      if (on != nullptr) {
        worker.WaitIdle();
        EXPECT_TRUE(answers.empty()) << "answered off the loop's thread";
        clock.RunQueued();
      }
      ASSERT_EQ(answers.size(), 1u) << c.answer;
      EXPECT_EQ(answers[0].accepted, c.accepted) << c.answer;
      EXPECT_EQ(answers[0].refusal, c.answer);
      clock.AdvanceBy(PowerOffRequest::kDeadline * 2);
      EXPECT_EQ(answers.size(), 1u) << "the deadline answers again";
    }
  }
}

// A system that does not answer holds nothing up: the request counts as refused at the
// deadline, its late answer is ignored, and a request after it gets its own answer.
TEST_F(PowerOffRequestTest, NoAnswerWithinTheDeadlineIsARefusalAndTheLateAnswerIsIgnored) {
  Hold();
  PowerOffRequest request(power, clock, &worker);
  int polls = 0;
  auto poll = clock.CreateTimer([&] { ++polls; });
  poll->SetInterval(Millis(1000));
  poll->SetEnabled(true);

  request.Request(Record());
  power.calls.WaitFor(1);  // the call is out, and hangs
  clock.AdvanceBy(PowerOffRequest::kDeadline - Millis(1));
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(polls, 4);
  clock.AdvanceBy(Millis(1));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].accepted);
  EXPECT_EQ(answers[0].refusal, "Power-off failed: the system gave no answer in 5 s");

  // Asked again while the first call still hangs: it waits its turn, and only its own answer
  // counts.
  request.Request(Record());
  Release();
  Deliver();
  EXPECT_EQ(power.calls.Value(), 2);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[1].accepted);
  clock.AdvanceBy(PowerOffRequest::kDeadline);
  EXPECT_EQ(answers.size(), 2u);
}

TEST_F(PowerOffRequestTest, ARequestWhileOneIsUnderWayAsksOnceAndSharesTheAnswer) {
  Hold();
  power.answer = "Power-off failed: Interactive authentication required.";
  PowerOffRequest request(power, clock, &worker);
  request.Request(Record());
  request.Request(Record());
  Release();
  Deliver();
  EXPECT_EQ(power.calls.Value(), 1);
  ASSERT_EQ(answers.size(), 2u);
  for (const Answer& a : answers) EXPECT_EQ(a.refusal, power.answer);
}

}  // namespace
}  // namespace glacien::unitpanel
