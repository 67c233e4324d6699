#pragma once

#include <optional>

#include "unitpanel/core/cpu_counters.h"

namespace glacien::platform {

// CPU counters of Windows: idle and busy time of every processor from NtQuerySystemInformation
// (looked up in ntdll at run time; GetSystemTimes where that fails), the time-stamp counter,
// and the speed Windows records for processor 0.
class WindowsCpuCounters final : public unitpanel::CpuCounters {
 public:
  std::optional<uint64_t> ReadCycleCounter() override;
  std::optional<int32_t> ReportedSpeedMhz() override;
  std::optional<unitpanel::CpuTimes> ReadCpuTimes() override;
  void LowerCurrentThreadPriority() override;

  // The two ways on their own, for tests that compare them.
  static std::optional<unitpanel::CpuTimes> ReadProcessorPerformance();
  static std::optional<unitpanel::CpuTimes> ReadSystemTimes();
};

}  // namespace glacien::platform
