#pragma once

#include <cstdint>
#include <optional>

namespace glacien::unitpanel {

// Idle time of all processors together and the time that passed, summed over all processors in
// the same way, in one unit of the system's choosing.
struct CpuTimes {
  uint64_t idle = 0;
  uint64_t total = 0;
};

// What the CPU monitor reads from the operating system. Called on the monitor's own thread.
class CpuCounters {
 public:
  virtual ~CpuCounters() = default;
  // The processor's time-stamp counter; nothing where there is no such counter.
  virtual std::optional<uint64_t> ReadCycleCounter() = 0;
  // The clock speed the system itself reports, for machines without a time-stamp counter.
  virtual std::optional<int32_t> ReportedSpeedMhz() = 0;
  // Nothing when the system's counters cannot be read.
  virtual std::optional<CpuTimes> ReadCpuTimes() = 0;
  // The monitor only waits and reads; it must never compete with real work.
  virtual void LowerCurrentThreadPriority() = 0;
};

}  // namespace glacien::unitpanel
