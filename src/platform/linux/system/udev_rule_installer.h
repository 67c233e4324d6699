#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/dialogs.h"
#include "usblink/usb_link.h"

namespace glacien::platform {

inline constexpr const char* kRuleFileName = "60-glacien.rules";
// By its full path: a PATH of the user's choosing must not decide what asks for the password.
inline constexpr const char* kPkexecPath = "/usr/bin/pkexec";

// The rule this program installs, compiled in from the packaging folder.
std::string ShippedUdevRule();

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
    std::string targetFolder = "/etc/udev/rules.d";
    std::string pkexec = kPkexecPath;  // tests put a stand-in here
  };
  using Report = std::function<void(const std::string&)>;

  UdevRuleInstaller(Dialogs& dialogs, Options options, Report report);

  bool IsInstalled() override;
  void OfferInstall() override;

  // The privileged command that installs the rule, as an argument list. The rule itself goes to
  // its standard input, so root reads nothing that another process could change.
  std::vector<std::string> InstallCommand() const;
  // The question before the password prompt: what will be written where.
  std::string Question() const;
  // The fixed environment the privileged command runs with.
  static std::vector<std::string> InstallEnvironment();

 private:
  std::string TargetFile() const;

  Dialogs& dialogs_;
  Options options_;
  Report report_;
};

}  // namespace glacien::platform
