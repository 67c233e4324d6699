/*
 * Reads the processor figures that are sampled: the time stamp counter, the reported clock speed,
 * and the idle and total CPU times. ReadCpuTimes sums the per-processor times from
 * NtQuerySystemInformation and falls back to GetSystemTimes when that entry point is missing or
 * fails. Both sources count in 100 ns ticks with idle inside kernel time, so idle and total mean
 * the same either way.
 */
#include "platform/windows/windows_cpu_counters.h"

#include <intrin.h>
#include <windows.h>

#include <vector>

namespace glacien::platform {

namespace {

// One processor's entry of information class 8 (processor performance). Each time is in 100 ns;
// kernel time includes idle time. The 64-bit layout: three 64-bit times, two reserved 64-bit
// values and a 32-bit count, padded to 48 bytes.
struct ProcessorPerformance {
  LARGE_INTEGER idleTime;
  LARGE_INTEGER kernelTime;
  LARGE_INTEGER userTime;
  LARGE_INTEGER reserved1[2];
  ULONG reserved2;
};
// The entries must match the layout the system writes, so their size is checked at compile time.
static_assert(sizeof(ProcessorPerformance) == (sizeof(void*) == 8 ? 48 : 44));

constexpr ULONG kProcessorPerformanceClass = 8;
using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

uint64_t Ticks(const FILETIME& t) {
  // Joins the two 32-bit halves into one 100 ns count.
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

}  // namespace

std::optional<uint64_t> WindowsCpuCounters::ReadCycleCounter() {
  // Always gives a value: the counter is read by the processor instruction itself.
  return __rdtsc();
}

std::optional<int32_t> WindowsCpuCounters::ReportedSpeedMhz() {
  DWORD mhz = 0;
  DWORD size = sizeof mhz;
  // The speed recorded for the first processor; a missing value or 0 gives no speed.
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                   L"~MHz", RRF_RT_REG_DWORD, nullptr, &mhz, &size) != ERROR_SUCCESS ||
      mhz == 0)
    return std::nullopt;
  return static_cast<int32_t>(mhz);
}

std::optional<unitpanel::CpuTimes> WindowsCpuCounters::ReadProcessorPerformance() {
  // Looked up once per process in ntdll.
  static const auto query = reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return std::nullopt;
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  // Room for one entry for each processor GetSystemInfo reports.
  std::vector<ProcessorPerformance> processors(info.dwNumberOfProcessors);
  ULONG returned = 0;
  const ULONG size = static_cast<ULONG>(processors.size() * sizeof(ProcessorPerformance));
  // A nonzero status or less than one entry returned falls back to GetSystemTimes.
  if (query(kProcessorPerformanceClass, processors.data(), size, &returned) != 0 ||
      returned < sizeof(ProcessorPerformance))
    return std::nullopt;
  unitpanel::CpuTimes times;
  // Only the entries written are summed; total is kernel plus user, which already holds idle, e.g.
  // idle 600, kernel 800, user 200 give idle 600 of total 1000.
  for (size_t i = 0; i < returned / sizeof(ProcessorPerformance); ++i) {
    times.idle += static_cast<uint64_t>(processors[i].idleTime.QuadPart);
    times.total += static_cast<uint64_t>(processors[i].kernelTime.QuadPart) +
                   static_cast<uint64_t>(processors[i].userTime.QuadPart);
  }
  return times;
}

std::optional<unitpanel::CpuTimes> WindowsCpuCounters::ReadSystemTimes() {
  FILETIME idle{}, kernel{}, user{};
  if (!GetSystemTimes(&idle, &kernel, &user)) return std::nullopt;
  return unitpanel::CpuTimes{Ticks(idle), Ticks(kernel) + Ticks(user)};
}

std::optional<unitpanel::CpuTimes> WindowsCpuCounters::ReadCpuTimes() {
  if (auto times = ReadProcessorPerformance()) return times;
  return ReadSystemTimes();
}

void WindowsCpuCounters::LowerCurrentThreadPriority() {
  // At idle priority the sampling thread runs only when no other thread wants the processor.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
}

}  // namespace glacien::platform
