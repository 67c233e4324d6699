#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <chrono>
#include <deque>
#include <future>
#include <stdexcept>
#include <vector>

#include "common/manual_clock.h"
#include "support/recording_dialogs.h"
#include "unitpanel/core/cpu_monitor.h"

namespace glacien::unitpanel {
namespace {

using namespace std::chrono_literals;

TEST(CpuFormulaTest, LoadRoundsToTheNearestPercent) {
  struct Case {
    double idle, time;
    int processors;
    int32_t load;
  };
  const Case cases[] = {
      {1.0, 1.0, 1, 0},    // 100 - 100 + 0.5
      {0.25, 1.0, 1, 75},  // 75.5
      {0.5, 1.0, 2, 75},   // 100 - 25 + 0.5
      {0.0, 1.0, 1, 100},  // 100.5
      {0.994, 1.0, 1, 1},  // 1.1
      {0.996, 1.0, 1, 0},  // 0.9
      {5.0, 0.0, 1, -1},   // two samples in one tick
      // Counters that went backwards or jumped stay a percentage.
      {2.0, 1.0, 1, 0},
      {-1.0, 1.0, 1, 100},
      {1e300, 1.0, 1, 0},
      {-1e300, 1e-300, 1, 100},
      {std::nan(""), 1.0, 1, -1},
      {INFINITY, INFINITY, 1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoadFromDeltas(c.idle, c.time, c.processors), c.load)
        << c.idle << "/" << c.time << " on " << c.processors;
  }
}

TEST(CpuFormulaTest, SpeedIsWholeMegaTicksPerSecond) {
  EXPECT_EQ(SpeedFromTicks(0, 5'000'000'000u), 5000);
  EXPECT_EQ(SpeedFromTicks(1'000'000'000'000u, 1'002'400'999'999u), 2400);
  EXPECT_EQ(SpeedFromTicks(7, 7 + 999'999), 0);
  EXPECT_EQ(CpuSpeedCaption(2400), "2400 MHz ");
}

// Counters that play back a script; every read is logged with the virtual time of the wait.
class ScriptedCounters final : public CpuCounters {
 public:
  std::optional<uint64_t> ReadCycleCounter() override {
    ++tscReads;
    if (!hasTsc) return std::nullopt;
    tsc += ticksPerRead;
    return tsc;
  }
  std::optional<int32_t> ReportedSpeedMhz() override { return reportedMhz; }
  std::optional<CpuTimes> ReadCpuTimes() override {
    ++timesReads;
    if (throwOnTimes) throw std::runtime_error("counters gone");
    if (failTimes) return std::nullopt;
    // Each read advances by 100 units of time of which idlePerRead were idle.
    current.total += 100;
    current.idle += idlePerRead;
    return current;
  }
  void LowerCurrentThreadPriority() override {}

  bool hasTsc = true;
  uint64_t tsc = 0;
  uint64_t ticksPerRead = 2'400'000'000u;
  std::optional<int32_t> reportedMhz = 1800;
  bool failTimes = false;
  bool throwOnTimes = false;
  uint64_t idlePerRead = 70;  // 30 % load
  CpuTimes current;
  int tscReads = 0;
  int timesReads = 0;
};

// Waits in virtual time and asks to stop after a given number of waits.
class VirtualWait final : public InterruptibleWait {
 public:
  bool WaitFor(Millis duration) override {
    if (stop) return false;
    waited += duration;
    waits.push_back(duration);
    if (stopAfterWaits && waits.size() >= *stopAfterWaits) stop = true;
    return !stop;
  }
  void RequestStop() override { stop = true; }
  // The monitor asks once at the start of every cycle.
  bool StopRequested() const override {
    if (stop || (stopAfterCycles && cyclesStarted >= *stopAfterCycles)) return true;
    ++cyclesStarted;
    return false;
  }

  bool stop = false;
  Millis waited{0};
  std::vector<Millis> waits;
  std::optional<size_t> stopAfterWaits;
  mutable int cyclesStarted = 0;
  std::optional<int> stopAfterCycles;
};

TEST(MeasureCpuTest, EachCycleReadsOnceAgainstTheSampleOfTheCycleBefore) {
  ScriptedCounters counters;
  VirtualWait wait;
  std::optional<CpuTimes> previous;
  EXPECT_EQ(MeasureCpuLoad(counters, wait, &previous), 30);
  EXPECT_EQ(counters.timesReads, 2);  // the first cycle has no sample before it
  counters.idlePerRead = 40;
  EXPECT_EQ(MeasureCpuLoad(counters, wait, &previous), 60);
  EXPECT_EQ(counters.timesReads, 3);
  EXPECT_EQ(wait.waits, (std::vector<Millis>{2000ms, 2000ms}));

  // A failed read starts over: the next cycle does not measure against a stale sample.
  counters.failTimes = true;
  EXPECT_EQ(MeasureCpuLoad(counters, wait, &previous), -1);
  EXPECT_FALSE(previous);
}

TEST(MeasureCpuTest, UnreadableCountersGiveMinusOneWithoutPause) {
  ScriptedCounters counters;
  counters.failTimes = true;
  VirtualWait wait;
  EXPECT_EQ(MeasureCpuLoad(counters, wait), -1);
  EXPECT_EQ(wait.waited, 0ms);
}

TEST(MeasureCpuTest, SpeedFromCounterOrFromTheSystemsFigure) {
  ScriptedCounters counters;
  VirtualWait wait;
  EXPECT_EQ(MeasureCpuSpeed(counters, wait), 2400);
  EXPECT_EQ(wait.waits, std::vector<Millis>{1000ms});

  counters.hasTsc = false;
  VirtualWait noPause;
  EXPECT_EQ(MeasureCpuSpeed(counters, noPause), 1800);
  EXPECT_EQ(noPause.waited, 0ms);
  counters.reportedMhz.reset();
  EXPECT_EQ(MeasureCpuSpeed(counters, noPause), 0);
}

// Sampled in the poll: each sample is the load over the interval since the one before, and the
// speed the cycle counter's rate over it, taken first and again every tenth sample while not busy.
TEST(IntervalCpuSamplerTest, EachSampleCoversTheIntervalSinceTheOneBefore) {
  ScriptedCounters counters;
  counters.ticksPerRead = 7'200'000'000u;  // 2400 MHz over three seconds
  IntervalCpuSampler sampler(counters);
  sampler.Restart(Millis(0));
  EXPECT_EQ(counters.timesReads, 1);
  const auto first = sampler.Take(Millis(3000));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->load, 30);
  EXPECT_EQ(first->speed, 2400);
  EXPECT_EQ(counters.timesReads, 2);  // one read per sample

  counters.idlePerRead = 10;  // 90 %: busy
  std::vector<std::optional<int32_t>> speeds;
  for (int poll = 2; poll <= 21; ++poll) {
    const auto sample = sampler.Take(Millis(3000 * poll));
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->load, poll < 21 ? 90 : 30);
    speeds.push_back(sample->speed);
    if (poll == 20) counters.idlePerRead = 70;
  }
  // Samples 2..10 and the busy 11th keep the speed; the 21st, not busy, takes it again.
  EXPECT_TRUE(std::all_of(speeds.begin(), speeds.end() - 1, [](auto s) { return !s; }));
  EXPECT_EQ(speeds.back(), 2400);
  EXPECT_EQ(counters.timesReads, 22);
}

TEST(IntervalCpuSamplerTest, FailuresGiveMinusOneAndStartTheIntervalAfresh) {
  ScriptedCounters counters;
  counters.hasTsc = false;
  IntervalCpuSampler sampler(counters);
  sampler.Restart(Millis(0));
  EXPECT_EQ(sampler.Take(Millis(3000))->speed, 1800);  // the system's figure without a counter
  counters.failTimes = true;
  EXPECT_EQ(sampler.Take(Millis(6000))->load, kLoadFailed);
  // The next sample only starts an interval: a load over two intervals would be wrong.
  counters.failTimes = false;
  EXPECT_FALSE(sampler.Take(Millis(9000)));
  EXPECT_EQ(sampler.Take(Millis(12000))->load, 30);
  // No time passed: no load can be told.
  EXPECT_EQ(sampler.Take(Millis(12000))->load, kLoadFailed);
  counters.throwOnTimes = true;
  EXPECT_THROW(sampler.Take(Millis(15000)), std::runtime_error);
}

TEST(MeasureCpuTest, StopCutsMeasurementsShortWithoutAResult) {
  ScriptedCounters counters;
  VirtualWait wait;
  wait.stopAfterWaits = 1;
  EXPECT_EQ(MeasureCpuLoad(counters, wait), std::nullopt);
  EXPECT_EQ(MeasureCpuSpeed(counters, wait), std::nullopt);
}

class RecordingDisplay final : public CpuMonitorDisplay {
 public:
  void SetSpeedCaption(const std::string& caption) override { captions.push_back(caption); }
  void AddLoadPoint(int32_t load, uint32_t colour) override {
    points.push_back(load);
    colours.push_back(colour);
  }
  void RefreshTrayHint() override { ++hintRefreshes; }
  std::vector<std::string> captions;
  std::vector<int32_t> points;
  std::vector<uint32_t> colours;
  int hintRefreshes = 0;
};

class CpuThreadTest : public ::testing::Test {
 protected:
  // The thread body runs on the test's thread, in virtual time.
  std::unique_ptr<CPUThread> MakeThread(VirtualWait*& wait) {
    auto owned = std::make_unique<VirtualWait>();
    wait = owned.get();
    return std::make_unique<CPUThread>(counters, gui, dialogs, display, cells, std::move(owned));
  }

  ScriptedCounters counters;
  ManualClock gui;
  testing::RecordingDialogs dialogs;
  RecordingDisplay display;
  CpuCells cells;
};

TEST_F(CpuThreadTest, CreationWaitsForNothingAndEachCycleHandsOverOnce) {
  VirtualWait* wait = nullptr;
  auto thread = MakeThread(wait);
  EXPECT_EQ(cells.speed, 1800);  // the system's figure until the thread has measured
  EXPECT_EQ(cells.load, 0);
  EXPECT_TRUE(wait->waits.empty());
  EXPECT_EQ(counters.tscReads, 0);

  thread->MeasureSpeedAtStart();
  EXPECT_EQ(cells.speed, 2400);
  EXPECT_EQ(wait->waits, std::vector<Millis>{1000ms});

  wait->stopAfterCycles = 2;
  thread->Execute();
  EXPECT_TRUE(display.captions.empty()) << "handed over on the monitor thread";
  gui.RunQueued();
  EXPECT_EQ(display.captions, (std::vector<std::string>{"2400 MHz ", "2400 MHz "}));
  EXPECT_EQ(display.points, (std::vector<int32_t>{30, 30}));
  EXPECT_EQ(display.colours, (std::vector<uint32_t>{0x00FF00, 0x00FF00}));
  EXPECT_EQ(display.hintRefreshes, 2);
  EXPECT_EQ(cells.load, 30);
  // A measured cycle is followed at once by the next one's wait: one wake-up per cycle.
  EXPECT_EQ(wait->waits, (std::vector<Millis>{1000ms, 2000ms, 2000ms}));
}

TEST_F(CpuThreadTest, SpeedIsRecheckedEveryTenthCycleOnlyWhenNotBusy) {
  struct Case {
    uint64_t idlePerRead;
    bool recheck;
  };
  // An idle share of 61 % is a load of 39.5, shown as 39; 60 % is 40.5, shown as 40.
  for (const Case c : {Case{70, true}, Case{61, true}, Case{60, false}, Case{0, false}}) {
    SCOPED_TRACE(c.idlePerRead);
    counters.idlePerRead = c.idlePerRead;
    counters.tscReads = 0;
    VirtualWait* wait = nullptr;
    auto thread = MakeThread(wait);
    counters.ticksPerRead = 3'000'000'000u;
    wait->stopAfterCycles = 10;
    thread->Execute();
    EXPECT_EQ(thread->CycleCounter(), 0);
    EXPECT_EQ(cells.speed, c.recheck ? 3000 : 1800);
    EXPECT_EQ(counters.tscReads, c.recheck ? 2 : 0);
    counters.ticksPerRead = 2'400'000'000u;
  }
}

TEST_F(CpuThreadTest, FailedLoadShowsMinusOneAndRepeatsAfterOnlyTheShortPause) {
  VirtualWait* wait = nullptr;
  auto thread = MakeThread(wait);
  counters.failTimes = true;
  wait->stopAfterCycles = 9;
  thread->Execute();
  gui.RunQueued();
  EXPECT_EQ(wait->waited, 9ms);
  EXPECT_EQ(display.points, std::vector<int32_t>(9, -1));
  EXPECT_EQ(cells.load, -1);

  // The tenth cycle rechecks the speed, since -1 is below 40.
  const int tscBefore = counters.tscReads;
  wait->stopAfterCycles = 10;
  wait->stop = false;
  thread->Execute();
  EXPECT_EQ(counters.tscReads, tscBefore + 2);
  EXPECT_EQ(wait->waited, 9ms + 1000ms + 1ms);
}

TEST_F(CpuThreadTest, NothingRunsWhileNothingShowsTheResults) {
  VirtualWait* wait = nullptr;
  auto thread = MakeThread(wait);
  cells.mainFormVisible = false;
  cells.trayHintSelection = 3;
  wait->stopAfterWaits = 1 + 4;
  thread->Execute();
  EXPECT_EQ(counters.timesReads, 0);

  for (int32_t hint : {kTrayHintCpuSpeed, kTrayHintCpuLoad}) {
    counters.timesReads = 0;
    cells.trayHintSelection = hint;
    wait->stop = false;
    wait->stopAfterWaits.reset();
    wait->stopAfterCycles = wait->cyclesStarted + 1;
    thread->Execute();
    // The first cycle after the pause takes its own starting sample.
    EXPECT_EQ(counters.timesReads, hint == kTrayHintCpuSpeed ? 2 : 1) << hint;
  }
}

TEST_F(CpuThreadTest, AnErrorIsShownOnTheGuiThreadAndEndsTheThread) {
  VirtualWait* wait = nullptr;
  auto thread = MakeThread(wait);
  counters.throwOnTimes = true;
  wait->stopAfterWaits = 1000;
  thread->Execute();  // returns by itself
  EXPECT_EQ(counters.timesReads, 1);
  EXPECT_TRUE(dialogs.messages.empty());
  gui.RunQueued();
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Error: counters gone"});
  EXPECT_TRUE(display.points.empty());
}

TEST_F(CpuThreadTest, ResultsStillQueuedAtStopAreDropped) {
  VirtualWait* wait = nullptr;
  auto thread = MakeThread(wait);
  wait->stopAfterCycles = 1;
  thread->Execute();
  thread->Stop();
  gui.RunQueued();
  EXPECT_TRUE(display.points.empty());
  EXPECT_TRUE(display.captions.empty());
}

// Real thread, real waits: a stop in the middle of a load measurement returns without waiting out
// the measurement and leaves no half result behind.
class GatedCounters final : public CpuCounters {
 public:
  std::optional<uint64_t> ReadCycleCounter() override { return std::nullopt; }
  std::optional<int32_t> ReportedSpeedMhz() override { return 2000; }
  std::optional<CpuTimes> ReadCpuTimes() override {
    ++reads;
    if (!signalled.exchange(true)) firstRead.set_value();
    return CpuTimes{0, 0};
  }
  void LowerCurrentThreadPriority() override {}
  std::promise<void> firstRead;
  std::atomic<bool> signalled{false};
  std::atomic<int> reads{0};
};

TEST(CpuThreadStopTest, StopDuringAMeasurementNeedNotWaitItOut) {
  GatedCounters counters;
  ManualClock gui;
  testing::RecordingDialogs dialogs;
  RecordingDisplay display;
  CpuCells cells;
  CPUThread thread(counters, gui, dialogs, display, cells);
  EXPECT_EQ(cells.speed, 2000);
  thread.Start();
  counters.firstRead.get_future().wait();
  thread.Stop();
  // A measurement that ran on would have read the times again at its end, two seconds later.
  EXPECT_EQ(counters.reads, 1);
  gui.RunQueued();
  EXPECT_EQ(cells.load, 0);
  EXPECT_TRUE(display.points.empty());
}

}  // namespace
}  // namespace glacien::unitpanel
