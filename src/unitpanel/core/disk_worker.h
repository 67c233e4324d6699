#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace glacien::unitpanel {

// Runs disk work in the order it was handed over, so that the GUI thread never waits for a disk.
class DiskWorker {
 public:
  virtual ~DiskWorker() = default;
  virtual void Run(std::function<void()> work) = 0;
};

// On the calling thread, at once (tests, where the disk is a temporary folder).
class InlineDiskWorker final : public DiskWorker {
 public:
  void Run(std::function<void()> work) override { work(); }
};

// On a thread of its own. The destructor finishes everything handed over before it returns, so
// no record is lost at close.
class ThreadDiskWorker final : public DiskWorker {
 public:
  ThreadDiskWorker();
  ~ThreadDiskWorker() override;
  ThreadDiskWorker(const ThreadDiskWorker&) = delete;
  ThreadDiskWorker& operator=(const ThreadDiskWorker&) = delete;

  void Run(std::function<void()> work) override;

 private:
  void Loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace glacien::unitpanel
