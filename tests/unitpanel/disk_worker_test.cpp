/*
 * Checks that ThreadDiskWorker runs queued jobs in the order they were queued, on a thread other
 * than the caller's, and that the scope ending leaves every job done.
 */
#include "unitpanel/core/disk_worker.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace glacien::unitpanel {
namespace {

TEST(ThreadDiskWorker, RunsEverythingInOrderOffTheCallersThreadBeforeItEnds) {
  std::vector<int> done;
  std::vector<std::thread::id> threads;
  {
    ThreadDiskWorker worker;
    for (int i = 0; i < 200; ++i) {
      worker.Run([&, i] {
        done.push_back(i);
        threads.push_back(std::this_thread::get_id());
      });
    }
  }  // the destructor waits for the queue
  // Both vectors are read only after the worker's scope has closed, so no job is still writing to
  // them.
  ASSERT_EQ(done.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(done[static_cast<size_t>(i)], i);
  for (const auto& id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

}  // namespace
}  // namespace glacien::unitpanel
