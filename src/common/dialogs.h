#pragma once

#include <string>
#include <vector>

namespace glacien {

// Modal questions and messages. In the window these are message boxes; in --headless messages go
// to stderr and questions take their safe default.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void ShowMessage(const std::string& text) = 0;
  // Yes/No question; true for yes.
  virtual bool Confirm(const std::string& title, const std::string& text) = 0;
  // A modal choice among buttons; returns the index of the chosen one, or -1 when dismissed.
  virtual int Choose(const std::string& title, const std::string& text,
                     const std::vector<std::string>& choices) = 0;
};

}  // namespace glacien
