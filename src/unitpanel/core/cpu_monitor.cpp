#include "unitpanel/core/cpu_monitor.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "common/guard.h"

namespace glacien::unitpanel {

namespace {
constexpr Millis kSamplePause{1000};
constexpr Millis kLoadCycle{2000};
constexpr Millis kCyclePause{1};
// How often a paused monitor looks again whether anything shows its results.
constexpr Millis kIdleRecheck{500};
constexpr uint16_t kSpeedRecheckCycle = 10;
constexpr int32_t kBusyLoad = 40;
}  // namespace

bool StoppableWait::WaitFor(Millis duration) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, duration, [this] { return stop_; });
  return !stop_;
}

void StoppableWait::RequestStop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
}

bool StoppableWait::StopRequested() const {
  std::lock_guard lock(mutex_);
  return stop_;
}

int32_t SpeedFromTicks(uint64_t first, uint64_t second) {
  return static_cast<int32_t>((second - first) / 1'000'000u);
}

int32_t LoadFromDeltas(double idleDelta, double timeDelta, int processors) {
  // Two samples in the same clock tick would divide by zero.
  if (!(timeDelta > 0) || processors < 1) return kLoadFailed;
  const double load = 100.0 - (idleDelta / timeDelta) * 100.0 / processors + 0.5;
  if (std::isnan(load)) return kLoadFailed;
  // Counters that went backwards or jumped (a suspend, a hot-plugged CPU) must not turn into a
  // figure no percentage can be, nor overflow the cell.
  return static_cast<int32_t>(std::clamp(load, 0.0, 100.0));
}

std::string CpuSpeedCaption(int32_t mhz) {
  return std::to_string(mhz) + " MHz ";
}

std::optional<int32_t> MeasureCpuSpeed(CpuCounters& counters, InterruptibleWait& wait) {
  const auto first = counters.ReadCycleCounter();
  if (!first) return counters.ReportedSpeedMhz().value_or(0);
  if (!wait.WaitFor(kSamplePause)) return std::nullopt;
  const auto second = counters.ReadCycleCounter();
  if (!second) return counters.ReportedSpeedMhz().value_or(0);
  return SpeedFromTicks(*first, *second);
}

std::optional<int32_t> MeasureCpuLoad(CpuCounters& counters, InterruptibleWait& wait,
                                      std::optional<CpuTimes>* previous) {
  // Linux counts the passing time per processor just as the idle time, so the formula's
  // processor count is already in the totals.
  constexpr int kProcessorsInTotals = 1;
  std::optional<CpuTimes> local;
  std::optional<CpuTimes>& last = previous != nullptr ? *previous : local;
  if (!last) {
    last = counters.ReadCpuTimes();
    if (!last) return kLoadFailed;
  }
  if (!wait.WaitFor(kLoadCycle)) return std::nullopt;
  const auto now = counters.ReadCpuTimes();
  if (!now) {
    last.reset();
    return kLoadFailed;
  }
  const int32_t load = LoadFromDeltas(
      static_cast<double>(now->idle) - static_cast<double>(last->idle),
      static_cast<double>(now->total) - static_cast<double>(last->total), kProcessorsInTotals);
  last = now;
  return load;
}

std::optional<IntervalCpuSampler::Point> IntervalCpuSampler::Read(Millis now) {
  const auto times = counters_.ReadCpuTimes();
  if (!times) return std::nullopt;
  return Point{now, *times, counters_.ReadCycleCounter()};
}

void IntervalCpuSampler::Restart(Millis now) {
  last_ = Read(now);
  samples_ = 0;
}

std::optional<IntervalCpuSampler::Sample> IntervalCpuSampler::Take(Millis now) {
  if (!last_) {
    Restart(now);
    return last_ ? std::nullopt : std::optional<Sample>(Sample{});
  }
  const std::optional<Point> point = Read(now);
  if (!point || point->at <= last_->at) {
    last_ = point;
    return Sample{};
  }
  Sample sample;
  // As in MeasureCpuLoad: Linux's totals already count every processor.
  sample.load = LoadFromDeltas(
      static_cast<double>(point->times.idle) - static_cast<double>(last_->times.idle),
      static_cast<double>(point->times.total) - static_cast<double>(last_->times.total), 1);
  if (samples_ == 0 || (samples_ == kSpeedRecheckCycle && sample.load < kBusyLoad)) {
    if (point->cycles && last_->cycles) {
      // Mega-ticks per second over the interval, as SpeedFromTicks over its one second.
      const uint64_t ticks = *point->cycles - *last_->cycles;
      sample.speed = static_cast<int32_t>(
          ticks / static_cast<uint64_t>((point->at - last_->at).count() * 1000));
    } else {
      sample.speed = counters_.ReportedSpeedMhz().value_or(0);
    }
  }
  if (samples_ == kSpeedRecheckCycle) samples_ = 0;
  ++samples_;
  last_ = point;
  return sample;
}

CPUThread::CPUThread(CpuCounters& counters, EventQueue& gui, Dialogs& dialogs,
                     CpuMonitorDisplay& display, CpuCells& cells,
                     std::unique_ptr<InterruptibleWait> wait)
    : counters_(counters),
      gui_(gui),
      dialogs_(dialogs),
      display_(display),
      cells_(cells),
      wait_(wait ? std::move(wait) : std::make_unique<StoppableWait>()) {
  cells_.speed = counters_.ReportedSpeedMhz().value_or(0);
  cells_.load = 0;
}

CPUThread::~CPUThread() {
  Stop();
}

void CPUThread::Start() {
  if (thread_.joinable() || wait_->StopRequested()) return;
  thread_ = std::thread([this] {
    counters_.LowerCurrentThreadPriority();
    MeasureSpeedAtStart();
    Execute();
  });
}

void CPUThread::Stop() {
  deliver_->store(false);
  wait_->RequestStop();
  if (thread_.joinable()) thread_.join();
}

void CPUThread::MeasureSpeedAtStart() {
  if (const auto speed = MeasureCpuSpeed(counters_, *wait_)) cells_.speed = *speed;
}

bool CPUThread::CycleMayRun() const {
  const int32_t hint = cells_.trayHintSelection.load();
  return cells_.mainFormVisible.load() || hint == kTrayHintCpuSpeed || hint == kTrayHintCpuLoad;
}

void CPUThread::Execute() {
  while (!wait_->StopRequested()) {
    if (!CycleMayRun()) {
      lastTimes_.reset();
      if (!wait_->WaitFor(kIdleRecheck)) return;
      continue;
    }
    bool measured = false;
    try {
      ++cycleCounter_;
      const auto load = MeasureCpuLoad(counters_, *wait_, &lastTimes_);
      if (!load) return;
      measured = *load != kLoadFailed;
      cells_.load = *load;
      if (cycleCounter_ == kSpeedRecheckCycle) {
        if (*load < kBusyLoad) {
          const auto speed = MeasureCpuSpeed(counters_, *wait_);
          if (!speed) return;
          cells_.speed = *speed;
        }
        cycleCounter_ = 0;
      }
      HandOver(cells_.speed.load(), *load);
    } catch (const std::exception& e) {
      ReportFailure(e.what());
      return;
    } catch (...) {
      ReportFailure("unknown failure");
      return;
    }
    // The short pause keeps a cycle whose counters failed, and that therefore did not wait, from
    // spinning. After a measurement the next cycle begins with its own two-second wait, and a
    // pause before it would only wake the thread once more.
    if (!measured && !wait_->WaitFor(kCyclePause)) return;
  }
}

void CPUThread::HandOver(int32_t speed, int32_t load) {
  gui_.Post([deliver = deliver_, &display = display_, speed, load] {
    if (!deliver->load()) return;
    display.SetSpeedCaption(CpuSpeedCaption(speed));
    display.AddLoadPoint(load, kLoadGraphColour);
    display.RefreshTrayHint();
  });
}

void CPUThread::ReportFailure(const std::string& message) {
  gui_.Post([deliver = deliver_, &dialogs = dialogs_, message] {
    if (deliver->load()) dialogs.ShowMessage(kErrorPrefix + message);
  });
}

}  // namespace glacien::unitpanel
