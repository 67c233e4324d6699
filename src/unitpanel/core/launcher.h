#pragma once

#include <string>

namespace glacien::unitpanel {

// Shows a file in the desktop's viewer.
class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts the viewer on the file and returns at once, without waiting for the viewer to end.
  // Returns an empty string when the viewer was started, otherwise what went wrong in words for
  // the user.
  virtual std::string OpenInViewer(const std::string& file) = 0;
};

}  // namespace glacien::unitpanel
