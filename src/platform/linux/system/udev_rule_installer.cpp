/*
 * Checks whether any udev rule gives access to the unit and, if none does, offers to install the
 * shipped rule through pkexec. IsInstalled looks for the rule file by name, then scans every rules
 * file for the unit's ids. OfferInstall either only reports the rule, or asks first. It then runs
 * the privileged install with the rule on its standard input and shows the outcome.
 */
#include "platform/linux/system/udev_rule_installer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

#include "platform/linux/atomic_file.h"
#include "platform/linux/system/program_runner.h"
#include "platform/linux/system/udev_rule_text.h"

namespace glacien::platform {

namespace fs = std::filesystem;

namespace {

// Compared with lowercased rule text, so they are written in lowercase.
constexpr const char* kVendorId = "11dc";
constexpr const char* kProductId = "0067";
constexpr const char* kInstallProgram = "/usr/bin/install";
constexpr const char* kStandardInput = "/dev/stdin";
// pkexec waits for the user to type a password; give them time.
constexpr int kInstallTimeoutMs = 5 * 60 * 1000;
// pkexec's own exit codes when the user dismissed the dialog or failed to authenticate.
constexpr int kPkexecNotAuthorised = 126;
constexpr int kPkexecAuthFailed = 127;

std::string Lowercase(std::string s) {
  // Goes through unsigned char, since std::tolower of a negative char is undefined.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string ReadFile(const fs::path& path) {
  // An unreadable file reads as empty, and so names no unit.
  return ReadSystemFile(path).value_or("");
}

}  // namespace

// Every folder udev reads rules from, /usr/local among them (where "cmake --install" puts the
// rule by default).
std::vector<std::string> DefaultUdevRuleFolders() {
  return {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/local/lib/udev/rules.d",
          "/usr/lib/udev/rules.d", "/lib/udev/rules.d"};
}

bool RulesTextNamesUnit(const std::string& text) {
  // Lowercased first, so ids written in upper case still match.
  std::istringstream lines(Lowercase(text));
  std::string line;
  while (std::getline(lines, line)) {
    const auto first = line.find_first_not_of(" \t");
    // Blank lines and comment lines are skipped.
    if (first == std::string::npos || line[first] == '#') continue;
    // Both ids must stand on the same line; a vendor id on one line and the product id on another
    // does not count.
    if (line.find(kVendorId) != std::string::npos && line.find(kProductId) != std::string::npos) {
      return true;
    }
  }
  return false;
}

UdevRuleInstaller::UdevRuleInstaller(Dialogs& dialogs, Options options, Report report)
    : dialogs_(dialogs), options_(std::move(options)), report_(std::move(report)) {}

bool UdevRuleInstaller::IsInstalled() {
  std::error_code ec;
  for (const auto& folder : options_.ruleFolders) {
    // The quick check: a file with this program's rule name in any folder counts, whatever it
    // holds.
    if (fs::exists(fs::path(folder) / kRuleFileName, ec)) return true;
  }
  for (const auto& folder : options_.ruleFolders) {
    // An error on a folder, such as a missing or unreadable one, ends that folder's scan. ec is
    // cleared after it so the next folder starts afresh.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() != ".rules" || !it->is_regular_file(ec)) continue;
      if (RulesTextNamesUnit(ReadFile(it->path()))) return true;
    }
    ec.clear();
  }
  return false;
}

std::string ShippedUdevRule() {
  return kShippedUdevRule;
}

std::vector<std::string> UdevRuleInstaller::InstallCommand() const {
  // install copies /dev/stdin, which is the rule text RunProgram feeds in, to the target file with
  // mode 0644.
  return {options_.pkexec, kInstallProgram, "-m", "0644", kStandardInput, TargetFile()};
}

std::string UdevRuleInstaller::TargetFile() const {
  return (fs::path(options_.targetFolder) / kRuleFileName).string();
}

std::string UdevRuleInstaller::Question() const {
  return "The unit can only be used once its device rule is installed. Install it now? You will "
         "be asked for an administrator password.\n\nThis text will be written to " +
         TargetFile() + ":\n\n" + ShippedUdevRule();
}

std::vector<std::string> UdevRuleInstaller::InstallEnvironment() {
  return {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
}

void UdevRuleInstaller::OfferInstall() {
  const auto command = InstallCommand();
  // Without prompting, the user only gets the rule text and where it belongs.
  if (options_.prompting == Prompting::kNever) {
    report_("The device rule for the unit is not installed. As administrator, put this text into " +
            TargetFile() + ":\n" + ShippedUdevRule());
    return;
  }
  if (!dialogs_.Confirm("Glacien", Question())) return;
  // The program is the command's first element, and the rest are its arguments.
  const std::vector<std::string> arguments(command.begin() + 1, command.end());
  const std::vector<std::string> environment = InstallEnvironment();
  const ProgramResult run =
      RunProgram(command.front(), arguments, ShippedUdevRule(), kInstallTimeoutMs, &environment);
  if (!run.started) {
    dialogs_.ShowMessage("The device rule could not be installed: " + command.front() +
                         " cannot be started. Ask an administrator to put the rule into " +
                         TargetFile() + ".");
  } else if (run.finished && run.exitCode == 0) {
    dialogs_.ShowMessage(
        "The device rule is installed. Unplug the unit and plug it in again to use it.");
  } else if (run.finished &&
             (run.exitCode == kPkexecNotAuthorised || run.exitCode == kPkexecAuthFailed)) {
    dialogs_.ShowMessage("The device rule was not installed: permission was not granted.");
  } else {
    // Anything else, a timeout included, is reported with the first line of the error output, or
    // with a bare full stop when there is none.
    const std::string why = FirstLine(run.errorOutput);
    dialogs_.ShowMessage("The device rule could not be installed" +
                         (why.empty() ? std::string(".") : ": " + why));
  }
}

}  // namespace glacien::platform
