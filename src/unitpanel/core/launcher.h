#pragma once

#include <functional>
#include <string>
#include <vector>

namespace glacien::unitpanel {

// Shows a file in the desktop's viewer, and starts the suite's other programs.
class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts the viewer on the file and returns at once, without waiting for the viewer to end.
  // Returns an empty string when the viewer was started, otherwise what went wrong in words for
  // the user.
  virtual std::string OpenInViewer(const std::string& file) = 0;
  // Starts `program` with `arguments` as a list (never a shell line) and returns at once;
  // `ended` is called once the program has ended, on a thread of the launcher's own. Returns an
  // empty string when it started, otherwise what went wrong in words for the user (and `ended`
  // is not called).
  virtual std::string StartProgram(const std::string& program,
                                   const std::vector<std::string>& arguments,
                                   std::function<void()> ended) {
    (void)arguments;
    (void)ended;
    return program + " cannot be started from here on this system; start it yourself";
  }
};

}  // namespace glacien::unitpanel
