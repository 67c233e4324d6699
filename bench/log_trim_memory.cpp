// Peak memory of an error log's start-up repair, one record and the trim past the limit, for logs
// of 10 KB, 1 MB and 100 MB: each size in a process of its own, which reports its own VmHWM.
// Run without arguments; it starts itself once per size.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/linux/posix_log_files.h"
#include "unitpanel/core/log_manager.h"
#include "unitpanel/core/records.h"

namespace {

using namespace glacien;

// kB of the process's peak resident set, as the kernel counts it.
long PeakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

unitpanel::PromData Record() {
  unitpanel::PromData r;
  r.timestamp = std::chrono::system_clock::now();
  r.cpuSpeed = 3400;
  r.cpuLoad = 12;
  r.displayLine1 = "Speed Load Temp";
  r.status = "Warning";
  return r;
}

// Written in pieces, so that the parent's own memory does not grow with the log either.
void WriteLog(const std::filesystem::path& file, uint64_t bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << unitpanel::LogHeaderLine() << "\r\n \r\n";
  const std::string line =
      unitpanel::LogRecordLine(Record(), unitpanel::LocalTimestampText) + "\r\n";
  for (uint64_t written = line.size(); written <= bytes; written += line.size()) out << line;
}

// What the program does with the error log: the repair at start, then a record that finds it
// past its limit, and the next record.
int Child(const std::filesystem::path& file) {
  platform::PosixLogFiles files;
  unitpanel::LogManager log(file, files);
  log.Repair();
  for (int i = 0; i < 2; ++i) {
    log.Append(Record());
    if (log.SizeKb() > unitpanel::Records::kErrorLogLimitKb)
      log.TrimTo(unitpanel::Records::kTrimmedErrorLogBytes);
  }
  std::printf("%ld %llu\n", PeakKb(),
              static_cast<unsigned long long>(std::filesystem::file_size(file)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--child") return Child(argv[2]);
  std::random_device random;
  const auto folder =
      std::filesystem::temp_directory_path() / ("glacien-trim-bench-" + std::to_string(random()));
  std::filesystem::create_directories(folder);
  const struct {
    const char* name;
    uint64_t bytes;
  } sizes[] = {{"10 KB", 10'000}, {"1 MB", 1'000'000}, {"100 MB", 100'000'000}};
  std::printf("%-8s %14s %16s\n", "log", "peak RSS (kB)", "after (bytes)");
  long lowest = 0, highest = 0;
  int status = 0;
  for (const auto& size : sizes) {
    const auto file = folder / "Error.log";
    WriteLog(file, size.bytes);
    std::fflush(stdout);
    const std::string self = "/proc/self/exe";
    int out[2];
    if (::pipe(out) != 0) return 1;
    const pid_t child = ::fork();
    if (child == 0) {
      ::dup2(out[1], 1);
      ::execl(self.c_str(), argv[0], "--child", file.c_str(), static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    ::close(out[1]);
    char text[128] = {};
    const ssize_t got = ::read(out[0], text, sizeof text - 1);
    ::close(out[0]);
    ::waitpid(child, &status, 0);
    long peak = -1;
    unsigned long long after = 0;
    if (got <= 0 || std::sscanf(text, "%ld %llu", &peak, &after) != 2) {
      std::printf("%-8s failed\n", size.name);
      status = 1;
      continue;
    }
    std::printf("%-8s %14ld %16llu\n", size.name, peak, after);
    lowest = lowest == 0 ? peak : std::min(lowest, peak);
    highest = std::max(highest, peak);
    std::filesystem::remove(file);
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  if (lowest > 0) std::printf("largest / smallest peak: %.2f\n", double(highest) / double(lowest));
  return status == 0 ? 0 : 1;
}
