#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/loop_runtime.h"
#include "common/worker.h"

namespace glacien {
namespace {

// A link that answers at once costs no hop: the step runs before Run returns, on the caller's
// thread, and its `done` comes from the loop in the order of the steps. One that may wait goes to
// the fallback's thread, and steps after it wait their turn there even when they would not wait.
TEST(DirectWorker, StepsRunHereWhenTheyWillNotWaitAndKeepTheirOrderOtherwise) {
  LoopRuntime loop;
  ThreadWorker fallback(loop);
  bool atOnce = true;
  DirectWorker worker(loop, fallback, [&] { return atOnce; });
  const std::thread::id here = std::this_thread::get_id();
  std::mutex mutex;
  std::vector<std::string> order;
  std::vector<bool> ranHere;
  auto step = [&](const std::string& name) {
    worker.Run(
        [&, name] {
          std::lock_guard lock(mutex);
          order.push_back("work " + name);
          ranHere.push_back(std::this_thread::get_id() == here);
        },
        [&, name] {
          order.push_back("done " + name);
          if (name == "e") loop.Quit();
        });
  };
  loop.Post([&] {
    step("a");
    step("b");
    EXPECT_EQ(order, (std::vector<std::string>{"work a", "work b"}));  // before any done
    atOnce = false;
    step("c");
    atOnce = true;
    step("d");  // behind c, which may still be waiting on the worker
    EXPECT_EQ(worker.handedOver(), 2);
  });
  loop.Post([&] {
    // Once the handed-over steps' `done` ran, steps run here again.
    fallback.WaitIdle();
    loop.Post([&] { step("e"); });
  });
  loop.Run();
  EXPECT_EQ(order, (std::vector<std::string>{"work a", "work b", "work c", "work d", "done a",
                                             "done b", "done c", "done d", "work e", "done e"}));
  EXPECT_EQ(ranHere, (std::vector<bool>{true, true, false, false, true}));
  EXPECT_EQ(worker.handedOver(), 0);
}

}  // namespace
}  // namespace glacien
