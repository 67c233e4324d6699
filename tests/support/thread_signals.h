#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace glacien::testing {

// A gate and a counter for tests that hold a worker's thread, on a mutex and a condition
// variable: the standard library's atomic waits (std::latch, atomic::wait) were seen to hang
// under the Windows build's runtime. Each wait gives up after ten seconds of real time, so that
// a test that goes wrong fails instead of hanging.
inline constexpr std::chrono::seconds kGiveUp{10};
class Gate {
 public:
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kGiveUp, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

class Count {
 public:
  void Add() {
    {
      std::lock_guard lock(mutex_);
      ++value_;
    }
    changed_.notify_all();
  }
  void WaitFor(int atLeast) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kGiveUp, [&] { return value_ >= atLeast; });
  }
  int Value() {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int value_ = 0;
};

}  // namespace glacien::testing
