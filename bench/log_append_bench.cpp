// One error-log record appended to logs of 10 KB, 1 MB and 10 MB, beside the reference: the same
// line appended to a file and synced by hand, the least such a durable append can cost.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/linux/posix_log_files.h"
#include "unitpanel/core/log_manager.h"

namespace {

using namespace glacien;

// A folder of its own under TMPDIR (default /tmp), removed at the end.
class BenchFolder {
 public:
  BenchFolder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("glacien-bench-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~BenchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

unitpanel::PromData Record() {
  unitpanel::PromData r;
  r.timestamp = std::chrono::system_clock::now();
  r.cpuSpeed = 3400;
  r.cpuLoad = 12;
  r.displayLine1 = "Speed Load Temp";
  r.displayLine2 = "SOLLENT";
  r.warningHandling = "Alarm Sound";
  r.status = "Normal";
  for (int k = 0; k < 5; ++k)
    r.sensors[static_cast<size_t>(k)] = {k + 1, "Harddisk", 41, false, 50, 60, 1};
  return r;
}

std::string Timestamp(std::chrono::system_clock::time_point) {
  return "12/15/26 06:00:00";
}

// A log of `bytes` bytes of whole records.
void Fill(const std::filesystem::path& file, size_t bytes) {
  const std::string line = unitpanel::LogRecordLine(Record(), Timestamp) + "\r\n";
  std::string text = unitpanel::LogHeaderLine() + "\r\n \r\n";
  while (text.size() + line.size() <= bytes) text += line;
  std::ofstream(file, std::ios::binary) << text;
}

void ErrorLogAppend(benchmark::State& state) {
  BenchFolder folder;
  const auto file = folder.path() / "Error.log";
  const size_t bytes = static_cast<size_t>(state.range(0));
  Fill(file, bytes);
  const auto size = std::filesystem::file_size(file);
  platform::PosixLogFiles files;
  unitpanel::LogManager log(file, files, Timestamp);
  const unitpanel::PromData record = Record();
  for (auto _ : state) {
    log.Append(record);
    state.PauseTiming();
    std::filesystem::resize_file(file, size);  // the log stays at its size
    state.ResumeTiming();
  }
}
BENCHMARK(ErrorLogAppend)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void OneLineAppend(benchmark::State& state) {
  BenchFolder folder;
  const auto file = folder.path() / "plain.log";
  Fill(file, static_cast<size_t>(state.range(0)));
  const auto size = std::filesystem::file_size(file);
  const std::string line = unitpanel::LogRecordLine(Record(), Timestamp) + "\r\n";
  for (auto _ : state) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
    ::fsync(fd);
    ::close(fd);
    state.PauseTiming();
    std::filesystem::resize_file(file, size);
    state.ResumeTiming();
  }
}
BENCHMARK(OneLineAppend)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
