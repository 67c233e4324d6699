#include "platform/linux/system/proc_cpu_counters.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <sstream>

#include "platform/linux/atomic_file.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define GLACIEN_HAVE_RDTSC 1
#endif

namespace glacien::platform {

namespace {

constexpr int kLowestNice = 19;
// Far above any processor; what lies beyond is a broken file, not a clock.
constexpr double kMaxMhz = 1'000'000;

std::optional<std::string> ReadText(const std::string& path) {
  return ReadSystemFile(path);
}

// The value after the colon of the first line that starts with `key`.
std::optional<std::string> CpuInfoField(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(key, 0) != 0) continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const auto name = line.substr(0, colon);
    if (name.find_last_not_of(" \t") + 1 != key.size()) continue;
    return line.substr(colon + 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<unitpanel::CpuTimes> ParseProcStat(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    if (name != "cpu") continue;
    // user nice system idle iowait irq softirq steal
    uint64_t value[8] = {};
    int read = 0;
    while (read < 8 && fields >> value[read]) ++read;
    if (read < 4) return std::nullopt;
    unitpanel::CpuTimes times;
    times.idle = value[3] + value[4];
    for (int i = 0; i < read; ++i) times.total += value[i];
    return times;
  }
  return std::nullopt;
}

std::optional<int32_t> ParseCpuInfoMhz(const std::string& text) {
  const auto field = CpuInfoField(text, "cpu MHz");
  if (!field) return std::nullopt;
  try {
    const double mhz = std::stod(*field);
    // Under half a MHz rounds to a clock of none.
    if (!(mhz >= 0.5) || mhz > kMaxMhz) return std::nullopt;
    return static_cast<int32_t>(std::lround(mhz));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<int32_t> ParseScalingKhz(const std::string& text) {
  try {
    const long long value = std::stoll(text);
    if (value <= 0 || value > static_cast<long long>(kMaxMhz) * 1000) return std::nullopt;
    return static_cast<int32_t>((value + 500) / 1000);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool CpuInfoHasTimeStampCounter(const std::string& text) {
  const auto flags = CpuInfoField(text, "flags");
  if (!flags) return false;
  std::istringstream words(*flags);
  std::string word;
  while (words >> word) {
    if (word == "tsc") return true;
  }
  return false;
}

ProcCpuCounters::ProcCpuCounters(std::string root) : root_(std::move(root)) {
  if (!root_.empty() && root_.back() != '/') root_ += '/';
#ifdef GLACIEN_HAVE_RDTSC
  hasTimeStampCounter_ = CpuInfoHasTimeStampCounter(ReadText(root_ + "proc/cpuinfo").value_or(""));
#else
  hasTimeStampCounter_ = false;
#endif
}

std::optional<uint64_t> ProcCpuCounters::ReadCycleCounter() {
#ifdef GLACIEN_HAVE_RDTSC
  if (hasTimeStampCounter_) return __rdtsc();
#endif
  return std::nullopt;
}

std::optional<int32_t> ProcCpuCounters::ReportedSpeedMhz() {
  // cpufreq knows the current clock where the kernel drives it; elsewhere cpuinfo has a figure.
  if (const auto khz = ReadText(root_ + "sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq")) {
    if (const auto mhz = ParseScalingKhz(*khz)) return mhz;
  }
  return ParseCpuInfoMhz(ReadText(root_ + "proc/cpuinfo").value_or(""));
}

std::optional<unitpanel::CpuTimes> ProcCpuCounters::ReadCpuTimes() {
  const auto text = ReadText(root_ + "proc/stat");
  if (!text) return std::nullopt;
  return ParseProcStat(*text);
}

void ProcCpuCounters::LowerCurrentThreadPriority() {
  // On Linux the nice value of a thread id applies to that thread alone.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLowestNice);
}

}  // namespace glacien::platform
