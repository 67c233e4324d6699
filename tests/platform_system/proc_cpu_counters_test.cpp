/*
 * Checks the parsers for /proc/stat, /proc/cpuinfo and cpufreq kilohertz text on fixed strings. It
 * then runs ProcCpuCounters against a root with no proc files and against this machine, measuring
 * through the core's MeasureCpuLoad and MeasureCpuSpeed with a StoppableWait.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/linux/system/proc_cpu_counters.h"
#include "unitpanel/core/cpu_monitor.h"

namespace glacien::platform {
namespace {

TEST(ProcStatTest, AggregateLineCountsIoWaitAsIdle) {
  const std::string stat =
      "cpu  100 5 50 800 20 3 2 10 7 0\n"
      "cpu0 50 2 25 400 10 1 1 5 3 0\n"
      "intr 12345\n";
  const auto times = ParseProcStat(stat);
  ASSERT_TRUE(times);
  // Idle is the idle field plus iowait, 800 + 20 = 820; the total adds the first eight fields to
  // 990 and leaves the last two out.
  EXPECT_EQ(times->idle, 820u);
  EXPECT_EQ(times->total, 100u + 5 + 50 + 800 + 20 + 3 + 2 + 10);

  // Old kernels have only four fields.
  const auto old = ParseProcStat("cpu 1 2 3 4\n");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->idle, 4u);
  // With only four fields idle is the fourth, 4, and the total is 1 + 2 + 3 + 4 = 10.
  EXPECT_EQ(old->total, 10u);

  // Only the aggregate line starting "cpu " is read; a per-processor line, fewer than four fields
  // or empty text gives nothing.
  EXPECT_FALSE(ParseProcStat("cpu0 1 2 3 4\n"));
  EXPECT_FALSE(ParseProcStat("cpu 1 2\n"));
  EXPECT_FALSE(ParseProcStat(""));
}

TEST(CpuInfoTest, SpeedAndCounterFromTheFirstProcessor) {
  const std::string info =
      "processor\t: 0\n"
      "model name\t: Some CPU\n"
      "cpu MHz\t\t: 2096.524\n"
      "flags\t\t: fpu vme tsc msr constant_tsc\n"
      "processor\t: 1\n"
      "cpu MHz\t\t: 3000.000\n";
  // Only the first processor's speed is taken, 2096.524 rounded to 2097; tsc must appear as a
  // whole flag, so constant_tsc and tsc_reliable alone do not count.
  EXPECT_EQ(ParseCpuInfoMhz(info), 2097);
  EXPECT_TRUE(CpuInfoHasTimeStampCounter(info));
  EXPECT_FALSE(CpuInfoHasTimeStampCounter("flags\t: fpu constant_tsc tsc_reliable\n"));
  EXPECT_FALSE(ParseCpuInfoMhz("processor\t: 0\nBogoMIPS\t: 48.00\n"));
  // Figures no processor runs at are a broken file, not a clock to convert.
  EXPECT_FALSE(ParseCpuInfoMhz("cpu MHz\t: 1e300\n"));
  EXPECT_FALSE(ParseCpuInfoMhz("cpu MHz\t: 3e9\n"));
  EXPECT_FALSE(ParseCpuInfoMhz("cpu MHz\t: .20\n"));
}

TEST(CpuFreqTest, KilohertzRoundToMegahertzWithinRange) {
  // Kilohertz round half up to megahertz: 2400499 gives 2400 and 2400500 gives 2401; zero,
  // negative, overflowing and non-numeric text give nothing.
  EXPECT_EQ(ParseScalingKhz("2400499\n"), 2400);
  EXPECT_EQ(ParseScalingKhz("2400500\n"), 2401);
  EXPECT_FALSE(ParseScalingKhz("0\n"));
  EXPECT_FALSE(ParseScalingKhz("-5\n"));
  EXPECT_FALSE(ParseScalingKhz("9223372036854775807\n"));
  EXPECT_FALSE(ParseScalingKhz("99999999999999999999\n"));
  EXPECT_FALSE(ParseScalingKhz("fast"));
}

TEST(ProcCpuCountersTest, UnreadableProcGivesNothing) {
  ProcCpuCounters counters("/nonexistent-root-for-glacien-tests");
  EXPECT_FALSE(counters.ReadCpuTimes());
  EXPECT_FALSE(counters.ReadCycleCounter());
  EXPECT_FALSE(counters.ReportedSpeedMhz());
  unitpanel::StoppableWait wait;
  // Counters that cannot be read make the load measurement return kLoadFailed rather than a
  // number.
  EXPECT_EQ(unitpanel::MeasureCpuLoad(counters, wait), unitpanel::kLoadFailed);
}

TEST(ProcCpuCountersTest, LoadOnThisMachineStaysInRangeWhileOneCoreIsBusy) {
  ProcCpuCounters counters;
  std::atomic<bool> run{true};
  std::thread busy([&] {
    volatile uint64_t spin = 0;
    while (run.load(std::memory_order_relaxed)) spin = spin + 1;
  });
  unitpanel::StoppableWait wait;
  const auto load = unitpanel::MeasureCpuLoad(counters, wait);
  run = false;
  busy.join();
  ASSERT_TRUE(load);
  EXPECT_GE(*load, 0);
  EXPECT_LE(*load, 100);
  // One of the processors /proc/stat counts was busy the whole second (half of that is enough
  // to tell a real measurement from a zero).
  std::ifstream stat("/proc/stat");
  int processors = 0;
  for (std::string line; std::getline(stat, line);) {
    // Counts per-processor lines such as cpu0, whose fourth character is a digit, and skips the
    // aggregate cpu line.
    if (line.size() > 3 && line.rfind("cpu", 0) == 0 && std::isdigit(line[3])) ++processors;
  }
  ASSERT_GT(processors, 0);
  // With 8 processors one busy core is about 12 percent, so the floor is 100 / 8 / 2 = 6 in
  // integer division.
  EXPECT_GE(*load, 100 / processors / 2);
}

TEST(ProcCpuCountersTest, SpeedOnThisMachineIsPlausible) {
  std::ifstream in("/proc/cpuinfo");
  std::ostringstream text;
  text << in.rdbuf();
  const auto reported = ParseCpuInfoMhz(text.str());
  if (!reported) GTEST_SKIP() << "/proc/cpuinfo gives no clock speed on this machine";
  ProcCpuCounters counters;
  unitpanel::StoppableWait wait;
  const auto speed = unitpanel::MeasureCpuSpeed(counters, wait);
  ASSERT_TRUE(speed);
  // A measured speed from half to twice the reported one is accepted.
  EXPECT_GE(*speed, *reported / 2);
  EXPECT_LE(*speed, *reported * 2);
}

}  // namespace
}  // namespace glacien::platform
