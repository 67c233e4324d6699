#pragma once

#include <memory>

#include "common/dialogs.h"
#include "usblink/usb_link.h"

namespace glacien::reflash {

// The device rule check the control centre makes, for the updater: in the window a missing rule
// is offered for installation, in a terminal the command is printed. Nothing for the simulated
// unit, which needs no rule.
std::unique_ptr<usb::DriverInstaller> MakeDeviceRuleCheck(Dialogs& dialogs, bool simulate,
                                                          bool window);

}  // namespace glacien::reflash
