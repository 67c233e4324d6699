#pragma once

#include <functional>

namespace glacien::unitpanel {
class ControlCentre;
}

namespace glacien::unitpanel::ui {

// What a page asks of the window that holds it.
class PageHost {
 public:
  virtual ~PageHost() = default;
  // Runs a core handler for a user event and then shows its effect; does nothing until the
  // window is attached to the core.
  virtual void Handle(const std::function<void(ControlCentre&)>& handler) = 0;
  // Draws the model again (the theme changed).
  virtual void Redraw() = 0;
};

}  // namespace glacien::unitpanel::ui
