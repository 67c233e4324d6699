#pragma once

#include <string>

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
  std::string OpenInViewer(const std::string& file) override;

 private:
  std::string program_;
};

}  // namespace glacien::platform
