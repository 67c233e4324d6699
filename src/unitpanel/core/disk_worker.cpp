/*
 * Runs handed-over work in order on one background thread. Run queues each item under the mutex
 * and wakes the loop, which runs the item with the lock released, so Run never waits for the disk.
 */
#include "unitpanel/core/disk_worker.h"

namespace glacien::unitpanel {

ThreadDiskWorker::ThreadDiskWorker() : thread_([this] { Loop(); }) {}

ThreadDiskWorker::~ThreadDiskWorker() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void ThreadDiskWorker::Run(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void ThreadDiskWorker::Loop() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    // The loop exits only once the queue is empty, so work queued before the destructor set stop
    // still runs.
    if (queue_.empty()) return;  // stopped with nothing left
    std::function<void()> work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    work();  // the work reports its own failures
    lock.lock();
  }
}

}  // namespace glacien::unitpanel
