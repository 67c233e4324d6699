#pragma once

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#ifdef __linux__
#include <sys/syscall.h>
#include <unistd.h>
#endif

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

// A thread's id as the kernel knows it, and a wait until that thread sleeps in the kernel: for a
// test whose other thread must act while a loop waits, when the loop's thread blocks nowhere
// else. Linux tells a thread's state in /proc; elsewhere a pause stands in for the wait.
using KernelThreadId = long;
inline KernelThreadId CurrentKernelThread() {
#ifdef __linux__
  return static_cast<KernelThreadId>(::syscall(SYS_gettid));
#else
  return 0;
#endif
}
inline void AwaitAsleep(KernelThreadId thread) {
#ifdef __linux__
  const auto giveUp = std::chrono::steady_clock::now() + kGiveUp;
  const std::string stat = "/proc/self/task/" + std::to_string(thread) + "/stat";
  while (std::chrono::steady_clock::now() < giveUp) {
    std::ifstream in(stat);
    std::string line;
    std::getline(in, line);
    // "tid (name) S ...": the name may hold blanks and parentheses of its own.
    const auto end = line.rfind(") ");
    if (end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S') return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
#else
  (void)thread;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
#endif
}

}  // namespace glacien::testing
