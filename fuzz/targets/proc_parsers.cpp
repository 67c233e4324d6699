/*
 * Splits the input into two /proc/stat samples and checks that the load from their idle and total
 * deltas is the failure value or lies within 0 to 100. The whole input also goes to the cpuinfo
 * and scaling parsers, whose clocks must be positive or not negative.
 */
#include <string>

#include "fuzz_target.h"
#include "platform/linux/system/proc_cpu_counters.h"
#include "unitpanel/core/cpu_monitor.h"

namespace glacien::fuzz {

// The first half and the rest stand for two samples of /proc/stat, the whole for cpuinfo.
void ProcParsers(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // An odd size gives the extra byte to the second sample: 5 bytes split as 2 and 3.
  const std::string first = text.substr(0, size / 2), second = text.substr(size / 2);
  const auto a = platform::ParseProcStat(first);
  const auto b = platform::ParseProcStat(second);
  if (a && b) {
    const int32_t load =
        unitpanel::LoadFromDeltas(static_cast<double>(b->idle) - static_cast<double>(a->idle),
                                  static_cast<double>(b->total) - static_cast<double>(a->total), 1);
    Check(load == unitpanel::kLoadFailed || (load >= 0 && load <= 100),
          "a load outside 0..100 percent");
  }
  if (const auto mhz = platform::ParseCpuInfoMhz(text)) Check(*mhz > 0, "a clock of no MHz");
  if (const auto mhz = platform::ParseScalingKhz(text)) Check(*mhz >= 0, "a negative clock");
  platform::CpuInfoHasTimeStampCounter(text);
}

}  // namespace glacien::fuzz
