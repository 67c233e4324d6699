#include "common/loop_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "support/thread_signals.h"

namespace glacien {
namespace {

// Real time, so the intervals are short and the checks are on order, not on exact times.
TEST(LoopRuntime, RunsTimersInOrderAndWorkPostedFromAnotherThread) {
  LoopRuntime loop;
  std::vector<std::string> seen;
  auto fast = loop.CreateTimer([&] { seen.push_back("fast"); });
  auto slow = loop.CreateTimer([&] {
    seen.push_back("slow");
    std::thread([&] { loop.Post([&] { seen.push_back("posted"); }); }).join();
    loop.Post([&] { loop.Quit(7); });
  });
  fast->SetInterval(Millis(10));
  slow->SetInterval(Millis(45));
  fast->SetEnabled(true);
  slow->SetEnabled(true);
  EXPECT_EQ(loop.Run(), 7);
  // How often the fast one fired before depends on the machine's load: a loop that first wakes
  // after both are due fires each once, in order.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), "fast");
  // The slow timer's posted work runs before any later fire of the fast one.
  const auto slowAt = std::find(seen.begin(), seen.end(), "slow");
  ASSERT_NE(slowAt, seen.end());
  ASSERT_NE(slowAt + 1, seen.end());
  EXPECT_EQ(*(slowAt + 1), "posted");
}

TEST(LoopRuntime, AHandlerThatPumpsDoesNotRunItselfAgainAndDisabledTimersStayQuiet) {
  LoopRuntime loop;
  int fires = 0;
  int stoppedFires = 0;
  std::unique_ptr<Timer> stopped = loop.CreateTimer([&] { ++stoppedFires; });
  std::unique_ptr<Timer> pumping;
  pumping = loop.CreateTimer([&] {
    ++fires;
    loop.Sleep(Millis(30));
    loop.ProcessPendingEvents();  // the timer is due again by now
    if (fires == 2) {
      pumping.reset();  // a handler may end its own timer
      loop.Quit();
    }
  });
  pumping->SetInterval(Millis(5));
  pumping->SetEnabled(true);
  stopped->SetInterval(Millis(5));
  stopped->SetEnabled(true);
  stopped->SetEnabled(false);
  EXPECT_EQ(loop.Run(), 0);
  EXPECT_EQ(fires, 2);
  EXPECT_EQ(stoppedFires, 0);
}

TEST(LoopRuntime, QuitFromAnotherThreadEndsAnIdleLoop) {
  LoopRuntime loop;
  const auto loopThread = testing::CurrentKernelThread();
  std::thread quitter([&] {
    testing::AwaitAsleep(loopThread);  // idle: the loop waits for work
    loop.Quit(3);
  });
  EXPECT_EQ(loop.Run(), 3);
  quitter.join();
}

}  // namespace
}  // namespace glacien
