#pragma once

#include <optional>
#include <string>

#include "unitpanel/core/cpu_counters.h"

namespace glacien::platform {

// The aggregate "cpu" line of /proc/stat: idle counts idle and I/O wait, total every field up to
// steal (guest time is already inside user time).
std::optional<unitpanel::CpuTimes> ParseProcStat(const std::string& text);
// The first "cpu MHz" of /proc/cpuinfo, rounded.
std::optional<int32_t> ParseCpuInfoMhz(const std::string& text);
// cpufreq's "scaling_cur_freq" (kHz) in MHz, rounded.
std::optional<int32_t> ParseScalingKhz(const std::string& text);
// Whether the first processor's flags list "tsc".
bool CpuInfoHasTimeStampCounter(const std::string& text);

// CPU counters from /proc and /sys. `root` replaces "/" so tests can hand in their own files.
class ProcCpuCounters final : public unitpanel::CpuCounters {
 public:
  explicit ProcCpuCounters(std::string root = "/");

  std::optional<uint64_t> ReadCycleCounter() override;
  std::optional<int32_t> ReportedSpeedMhz() override;
  std::optional<unitpanel::CpuTimes> ReadCpuTimes() override;
  void LowerCurrentThreadPriority() override;

 private:
  std::string root_;
  bool hasTimeStampCounter_;
};

}  // namespace glacien::platform
