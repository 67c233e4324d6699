#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace glacien::platform {

// Keeps FOLDER/glacien.prom up to date for node_exporter's textfile collector. Each text replaces
// the whole file (a temporary file beside it renamed over it), so the collector never reads half
// of one; the file is readable by all, as the collector runs as a user of its own. The writing
// runs on a thread of its own and a text that comes while another is written replaces the one
// still waiting, so a slow, full or missing disk never holds up the caller. The first failure of
// a run of them goes to `report`, and so does the first success after it.
class MetricsTextfile final {
 public:
  static constexpr const char* kFileName = "glacien.prom";

  MetricsTextfile(std::filesystem::path folder, std::function<void(const std::string&)> report);
  // Writes the text still waiting, then ends.
  ~MetricsTextfile();
  MetricsTextfile(const MetricsTextfile&) = delete;
  MetricsTextfile& operator=(const MetricsTextfile&) = delete;

  // Never waits for the disk.
  void Write(std::string text);
  // Blocks until nothing waits to be written (tests).
  void WaitIdle();
  std::filesystem::path path() const { return folder_ / kFileName; }

 private:
  void Loop();

  const std::filesystem::path folder_;
  const std::function<void(const std::string&)> report_;
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::optional<std::string> waiting_;
  bool writing_ = false;
  bool stop_ = false;
  bool failing_ = false;
  std::thread thread_;
};

}  // namespace glacien::platform
