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

// Runs a step at once on the calling thread (the loop's) when `atOnce` says it will not wait,
// and hands it to `fallback` otherwise. A link that answers at once (the simulated unit without a
// fault) then costs no thread hop and no wake-up of the loop for its reply, while one that may let
// a transfer wait out its time-out still never holds up the loop. Each `done` is queued on the
// loop in either case, so the caller sees the same order of events; steps keep their order, since
// none runs here while one handed over is still unfinished.
class DirectWorker final : public Worker {
 public:
  DirectWorker(EventQueue& loop, Worker& fallback, std::function<bool()> atOnce)
      : loop_(loop), fallback_(fallback), atOnce_(std::move(atOnce)) {}

  void Run(std::function<void()> work, std::function<void()> done) override;
  void WaitIdle() override { fallback_.WaitIdle(); }
  // Steps handed to the fallback whose `done` has not run yet.
  int handedOver() const { return handedOver_; }

 private:
  EventQueue& loop_;
  Worker& fallback_;
  std::function<bool()> atOnce_;
  int handedOver_ = 0;
};

}  // namespace glacien
