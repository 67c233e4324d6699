#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "common/clock.h"

namespace glacien {

// Runs blocking steps (a USB transfer that may wait for its time-out) away from the GUI thread.
class Worker {
 public:
  virtual ~Worker() = default;
  // Runs `work` on the worker, in the order given; then `done` on the GUI thread.
  virtual void Run(std::function<void()> work, std::function<void()> done) = 0;
  // Blocks until every step handed over so far has run (their `done` may still be queued).
  virtual void WaitIdle() = 0;
};

// One thread that works off the steps one by one and posts each `done` to the event queue.
class ThreadWorker final : public Worker {
 public:
  explicit ThreadWorker(EventQueue& gui);
  ~ThreadWorker() override;
  ThreadWorker(const ThreadWorker&) = delete;
  ThreadWorker& operator=(const ThreadWorker&) = delete;

  void Run(std::function<void()> work, std::function<void()> done) override;
  void WaitIdle() override;

 private:
  void Loop();

  EventQueue& gui_;
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::pair<std::function<void()>, std::function<void()>>> jobs_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace glacien
