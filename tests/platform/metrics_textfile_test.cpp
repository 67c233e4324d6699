#include "platform/linux/metrics_textfile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace glacien::platform {
namespace {

struct Reports {
  void operator()(const std::string& text) {
    std::lock_guard lock(mutex);
    lines.push_back(text);
  }
  std::vector<std::string> Taken() {
    std::lock_guard lock(mutex);
    return lines;
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

// node_exporter reads the file at any moment, as a user of its own: it must only ever find a
// whole text, and be allowed to read it.
TEST(MetricsTextfile, AReaderOnlyEverFindsAWholeTextItMayRead) {
  testing::TempDir dir;
  Reports reports;
  MetricsTextfile file(dir.path(), std::ref(reports));
  const std::string a = std::string(200000, 'a') + "\n# EOF\n";
  const std::string b = std::string(100000, 'b') + "\n# EOF\n";
  file.Write(a);
  file.WaitIdle();
  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, reads{0};
  std::thread reader([&] {
    while (!done) {
      const std::string seen = testing::ReadFileBytes(file.path());
      if (seen != a && seen != b) ++torn;
      ++reads;
    }
  });
  for (int i = 0; i < 60; ++i) {
    file.Write(i % 2 == 0 ? b : a);
    file.WaitIdle();
  }
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
  EXPECT_GT(reads.load(), 0);
  struct stat st {};
  ASSERT_EQ(stat(file.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(testing::ReadFileBytes(file.path()), a);
  // Nothing but the file is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  EXPECT_TRUE(reports.Taken().empty());
}

// A folder that is not there fails every write; that is said once, and once more when it works
// again. The text written then is the newest.
TEST(MetricsTextfile, FailuresAreToldOnceAndTheirEndToo) {
  testing::TempDir dir;
  Reports reports;
  const auto folder = dir / "textfiles";
  {
    MetricsTextfile file(folder, std::ref(reports));
    for (int i = 0; i < 5; ++i) {
      file.Write("old " + std::to_string(i) + "\n");
      file.WaitIdle();
    }
    ASSERT_EQ(reports.Taken().size(), 1u);
    EXPECT_NE(reports.Taken()[0].find((folder / MetricsTextfile::kFileName).string()),
              std::string::npos)
        << reports.Taken()[0];
    std::filesystem::create_directory(folder);
    file.Write("new\n");
  }
  // The last text is written before the writer ends.
  EXPECT_EQ(testing::ReadFileBytes(folder / MetricsTextfile::kFileName), "new\n");
  ASSERT_EQ(reports.Taken().size(), 2u);
  EXPECT_NE(reports.Taken()[1].find("written again"), std::string::npos) << reports.Taken()[1];
}

}  // namespace
}  // namespace glacien::platform
