#pragma once

#include <functional>
#include <string>

#include "unitpanel/core/system_ports.h"

namespace glacien::platform {

// Powers Windows off: enables the shut-down privilege of this process's token, then asks for a
// power-off that closes programs which hang rather than waiting for them.
class WindowsPower final : public unitpanel::Power {
 public:
  // The last step, ExitWindowsEx(flags, reason) by default; returns its success. Tests hand in
  // their own, since the real one ends every program of the session.
  using ExitWindows = std::function<bool(unsigned flags, unsigned long reason)>;
  WindowsPower();
  explicit WindowsPower(ExitWindows exitWindows);

  std::string RequestPowerOff() override;

 private:
  ExitWindows exitWindows_;
};

// Whether this process's token holds the shut-down privilege, and whether it is enabled.
struct ShutdownPrivilege {
  bool held = false;
  bool enabled = false;
};
ShutdownPrivilege ReadShutdownPrivilege();

}  // namespace glacien::platform
