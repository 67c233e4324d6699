#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "unitpanel/core/launcher.h"

namespace glacien::platform {

// Opens files with the desktop's default application through xdg-open. The file name is the
// single argument of an argument list, never a shell command, so no character in it can change
// what runs. The viewer runs detached (its own session, a grandchild that the system adopts), so
// the program neither waits for it nor leaves a zombie behind.
class XdgLauncher final : public unitpanel::Launcher {
 public:
  // `program` is looked up in $PATH unless it holds a slash.
  explicit XdgLauncher(std::string program = "xdg-open");
  // Stops watching the programs still running; they go on by themselves.
  ~XdgLauncher() override;
  XdgLauncher(const XdgLauncher&) = delete;
  XdgLauncher& operator=(const XdgLauncher&) = delete;

  std::string OpenInViewer(const std::string& file) override;
  // A child of this process, with the default signal dispositions; a thread waits for its end.
  std::string StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                           std::function<void()> ended) override;

 private:
  std::string program_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::vector<std::thread> watchers_;
};

}  // namespace glacien::platform
