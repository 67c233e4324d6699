/*
 * Builds the updater's udev rule check for its USB link. There is none for the simulated unit;
 * otherwise it is an installer that reports on standard error.
 */
#include "reflash/ui/device_access.h"

#include <iostream>

#include "platform/linux/system/udev_rule_installer.h"

namespace glacien::reflash {

std::unique_ptr<usb::DriverInstaller> MakeDeviceRuleCheck(Dialogs& dialogs, bool simulate,
                                                          bool window) {
  if (simulate) return nullptr;
  platform::UdevRuleInstaller::Options options;
  // Only the window run may prompt to install a rule; the terminal run (window false) never
  // prompts.
  options.prompting = window ? platform::UdevRuleInstaller::Prompting::kAllowed
                             : platform::UdevRuleInstaller::Prompting::kNever;
  return std::make_unique<platform::UdevRuleInstaller>(
      dialogs, options, [](const std::string& text) { std::cerr << "reflash: " << text << '\n'; });
}

}  // namespace glacien::reflash
