#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/dialogs.h"
#include "usblink/usb_link.h"

namespace glacien::platform {

inline constexpr const char* kRuleFileName = "60-glacien.rules";

// The folders udev reads rules from, most specific first.
std::vector<std::string> DefaultUdevRuleFolders();

// True when a rule line in `text` names both the unit's vendor and product id.
bool RulesTextNamesUnit(const std::string& text);

// On Linux the "driver" is a udev rule that gives the user at the seat access to the unit.
class UdevRuleInstaller final : public usb::DriverInstaller {
 public:
  // kNever for tests, for --simulate and where no display is available: nobody could answer a
  // question or a password prompt there, so the missing rule is only reported.
  enum class Prompting { kAllowed, kNever };

  struct Options {
    Prompting prompting = Prompting::kNever;
    std::vector<std::string> ruleFolders = DefaultUdevRuleFolders();
    std::string shippedRule;  // our rule file as installed with the program
    std::string targetFolder = "/etc/udev/rules.d";
    std::string pkexec = "pkexec";
  };
  using Report = std::function<void(const std::string&)>;

  UdevRuleInstaller(Dialogs& dialogs, Options options, Report report);

  bool IsInstalled() override;
  void OfferInstall() override;

  // The privileged command that installs the rule, as an argument list.
  std::vector<std::string> InstallCommand() const;

 private:
  Dialogs& dialogs_;
  Options options_;
  Report report_;
};

}  // namespace glacien::platform
