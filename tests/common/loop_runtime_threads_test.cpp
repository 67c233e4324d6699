#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "common/loop_runtime.h"
#include "support/thread_signals.h"

namespace glacien {
namespace {

// The simulated unit sets its timer from the USB worker: the fire must still come on the loop's
// own thread, and a loop waiting for a later timer must notice the earlier one.
TEST(LoopRuntimeThreads, ATimerSetFromAnotherThreadFiresOnTheLoopsThread) {
  LoopRuntime loop;
  std::thread::id firedOn;
  auto soon = loop.CreateTimer([&] {
    firedOn = std::this_thread::get_id();
    loop.Quit(5);
  });
  auto late = loop.CreateTimer([&] { loop.Quit(9); });
  late->SetInterval(Millis(60'000));
  late->SetEnabled(true);
  const auto loopThread = testing::CurrentKernelThread();
  std::thread other([&] {
    testing::AwaitAsleep(loopThread);  // the loop waits for the late timer
    soon->SetEnabled(false);
    soon->SetInterval(Millis(10));
    soon->SetEnabled(true);
  });
  EXPECT_EQ(loop.Run(), 5);
  other.join();
  EXPECT_EQ(firedOn, std::this_thread::get_id());
  EXPECT_EQ(soon->Interval(), Millis(10));
}

TEST(LoopRuntimeThreads, AChangeFromAnotherThreadToATimerGoneMeanwhileIsHarmless) {
  LoopRuntime loop;
  auto timer = loop.CreateTimer([] {});
  std::thread([&] { timer->SetEnabled(true); }).join();
  timer.reset();
  loop.Post([&] { loop.Quit(1); });
  EXPECT_EQ(loop.Run(), 1);
}

// Unhurried work waits for the loop's next wake-up rather than causing one. It is posted once the
// loop sleeps (posted before, it would run at once, and rightly); compared on the loop's own
// clock, which a wake-up for the timer has passed its time on.
TEST(LoopRuntimeThreads, UnhurriedWorkRunsWithTheNextTimerNotBefore) {
  LoopRuntime loop;
  std::optional<Millis> ranAt;
  auto timer = loop.CreateTimer([] {});
  timer->SetInterval(Millis(300));
  timer->SetEnabled(true);
  const Millis firstDue = loop.Now() + Millis(300);
  const auto loopThread = testing::CurrentKernelThread();
  std::thread other([&] {
    testing::AwaitAsleep(loopThread);  // the loop waits for the timer
    loop.PostUnhurried([&] {
      ranAt = loop.Now();
      loop.Quit();
    });
  });
  loop.Run();
  other.join();
  ASSERT_TRUE(ranAt.has_value());
  EXPECT_GE(*ranAt, firstDue) << "the unhurried work woke the loop";
}

}  // namespace
}  // namespace glacien
