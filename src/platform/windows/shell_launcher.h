#pragma once

#include <string>

#include "unitpanel/core/launcher.h"

namespace glacien::platform {

// Opens a file in the program Windows associates with it (ShellExecuteEx, "open"), without
// waiting for it; a file type without an association opens in Notepad, the logs' viewer of old.
class ShellLauncher final : public unitpanel::Launcher {
 public:
  std::string OpenInViewer(const std::string& file) override;
};

}  // namespace glacien::platform
