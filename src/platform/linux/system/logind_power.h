#pragma once

#include <string>

#include "unitpanel/core/system_ports.h"

namespace glacien::platform {

// Powers the PC off through logind on the system bus. The call is not interactive: the
// protective shutdown runs when nobody may be at the desk, so polkit must allow it outright
// (it does for the user of the active local session).
class LogindPower final : public unitpanel::Power {
 public:
  std::string RequestPowerOff() override;
};

}  // namespace glacien::platform
