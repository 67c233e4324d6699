/*
 * ThreadWorker runs steps in order on one thread that sleeps on a condition variable and posts
 * each `done` to the GUI queue. DirectWorker runs a step in place only when no step handed to its
 * fallback is still pending.
 */
#include "common/worker.h"

namespace glacien {

// thread_ is the last member, so the mutex and the queue exist before Loop starts.
ThreadWorker::ThreadWorker(EventQueue& gui) : gui_(gui), thread_([this] { Loop(); }) {}

ThreadWorker::~ThreadWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ThreadWorker::Run(std::function<void()> work, std::function<void()> done) {
  {
    std::lock_guard lock(mutex_);
    jobs_.emplace_back(std::move(work), std::move(done));
  }
  wake_.notify_one();
}

void ThreadWorker::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void ThreadWorker::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    // The queue is empty here only when stopping, so the destructor runs every queued step first.
    if (jobs_.empty()) return;  // stopping, and nothing left to do
    auto [work, done] = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    work();
    if (done) gui_.Post(std::move(done));
    lock.lock();
    busy_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
}

void DirectWorker::Run(std::function<void()> work, std::function<void()> done) {
  if (handedOver_ == 0 && atOnce_()) {
    work();
    if (done) loop_.Post(std::move(done));
    return;
  }
  ++handedOver_;
  fallback_.Run(std::move(work), [this, done = std::move(done)] {
    --handedOver_;
    if (done) done();
  });
}

}  // namespace glacien
