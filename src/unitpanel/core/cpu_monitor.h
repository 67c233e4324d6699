#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/clock.h"
#include "common/dialogs.h"
#include "unitpanel/core/cpu_cells.h"
#include "unitpanel/core/cpu_counters.h"

namespace glacien::unitpanel {

inline constexpr uint32_t kLoadGraphColour = 0x00FF00;  // lime
inline constexpr int32_t kTrayHintCpuSpeed = 5;
inline constexpr int32_t kTrayHintCpuLoad = 6;

// The controls that show the measurements; called on the GUI thread only.
class CpuMonitorDisplay {
 public:
  virtual ~CpuMonitorDisplay() = default;
  virtual void SetSpeedCaption(const std::string& caption) = 0;  // CPUSpeedLoadPanel
  virtual void AddLoadPoint(int32_t load, uint32_t colour) = 0;  // CPULoadGraph, one step
  virtual void RefreshTrayHint() = 0;
};

// The monitor thread's pauses. A stop request cuts a pause short, so closing the program never
// waits out a measurement.
class InterruptibleWait {
 public:
  virtual ~InterruptibleWait() = default;
  // Pauses for `duration`; false, at once or as soon as it comes, when a stop is requested.
  virtual bool WaitFor(Millis duration) = 0;
  virtual void RequestStop() = 0;
  virtual bool StopRequested() const = 0;
};

class StoppableWait final : public InterruptibleWait {
 public:
  bool WaitFor(Millis duration) override;
  void RequestStop() override;
  bool StopRequested() const override;

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
};

// (second - first) div 1,000,000 on the unsigned 64-bit counter: MHz over one second.
int32_t SpeedFromTicks(uint64_t first, uint64_t second);
// 100 - idle/time * 100 / processors, rounded to the nearest whole percent. kLoadFailed when no
// time passed; held within 0..100 whatever the counters say.
int32_t LoadFromDeltas(double idleDelta, double timeDelta, int processors);
// The speed panel's caption: "2400 MHz ".
std::string CpuSpeedCaption(int32_t mhz);

// Both measurements return nothing when a stop request cut them short; such a result must not be
// shown anywhere.
// The time-stamp counter over one second; the system's own figure (0 when it has none) where
// there is no counter.
std::optional<int32_t> MeasureCpuSpeed(CpuCounters& counters, InterruptibleWait& wait);
// The load over one cycle of two seconds: a sample at its end against `previous`, the sample
// that ended the cycle before (taken first when there is none), so that each cycle reads the
// counters once and wakes once. kLoadFailed at once, and `previous` forgotten, when the counters
// cannot be read.
std::optional<int32_t> MeasureCpuLoad(CpuCounters& counters, InterruptibleWait& wait,
                                      std::optional<CpuTimes>* previous = nullptr);

// The same measurements taken in a wake-up the program has anyway (the poll's) instead of on a
// thread of its own: the load over the interval since the previous sample, from one read of the
// counters, and the speed from the cycle counter over that interval (the system's figure where
// there is none), taken with the first sample and then every tenth while the CPU is not busy, as
// the thread does.
class IntervalCpuSampler {
 public:
  struct Sample {
    int32_t load = kLoadFailed;
    // Only when the speed was taken again.
    std::optional<int32_t> speed;
  };
  explicit IntervalCpuSampler(CpuCounters& counters) : counters_(counters) {}
  // Starts an interval; nothing to tell yet. Also after a sample the counters could not give, and
  // after a pause in which nothing showed the results.
  void Restart(Millis now);
  // The interval since the previous sample. kLoadFailed, and the interval started afresh, when the
  // counters cannot be read or no time passed. The counters' exceptions pass through.
  std::optional<Sample> Take(Millis now);

 private:
  struct Point {
    Millis at;
    CpuTimes times;
    std::optional<uint64_t> cycles;
  };
  std::optional<Point> Read(Millis now);

  CpuCounters& counters_;
  std::optional<Point> last_;
  uint16_t samples_ = 0;
};

// Measures the load about every two seconds, and the speed every tenth cycle while the CPU is not
// busy, and hands each cycle's results to the GUI thread.
class CPUThread {
 public:
  // Takes the speed the system reports, without waiting: the window comes up at once. The
  // thread starts with Start() and measures the speed first.
  CPUThread(CpuCounters& counters, EventQueue& gui, Dialogs& dialogs, CpuMonitorDisplay& display,
            CpuCells& cells, std::unique_ptr<InterruptibleWait> wait = nullptr);
  ~CPUThread();
  CPUThread(const CPUThread&) = delete;
  CPUThread& operator=(const CPUThread&) = delete;

  void Start();
  // GUI thread: ends the thread, cutting short a measurement in progress, and drops results still
  // queued for the GUI.
  void Stop();
  // The thread's first step: the time-stamp counter over one second.
  void MeasureSpeedAtStart();
  // The thread body; runs until a stop is requested or a cycle fails.
  void Execute();

  uint16_t CycleCounter() const { return cycleCounter_; }

 private:
  bool CycleMayRun() const;
  void HandOver(int32_t speed, int32_t load);
  void ReportFailure(const std::string& message);

  CpuCounters& counters_;
  EventQueue& gui_;
  Dialogs& dialogs_;
  CpuMonitorDisplay& display_;
  CpuCells& cells_;
  std::unique_ptr<InterruptibleWait> wait_;
  uint16_t cycleCounter_ = 0;
  std::optional<CpuTimes> lastTimes_;
  // Cleared by Stop(); results posted before then find it cleared and are dropped.
  std::shared_ptr<std::atomic<bool>> deliver_ = std::make_shared<std::atomic<bool>>(true);
  std::thread thread_;
};

}  // namespace glacien::unitpanel
