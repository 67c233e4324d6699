/*
 * Resolves where settings and logs live on Linux. XdgFoldersFrom turns raw environment values into
 * the XDG config and state base folders, the path functions append the program folder and the file
 * names, and ProgramFoldersFrom lets systemd's service folders replace the user's ones. The
 * OfThisProcess functions only read the environment, falling back to the account database for the
 * home folder, and pass the values on to the From functions, which can be given any values
 * directly.
 */
#include "platform/linux/xdg_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace glacien::platform {

namespace {

constexpr const char* kProgramFolder = "glacien";
constexpr const char* kSettingsFileName = "unitpanel.reg";

// Only an absolute value counts; null, empty or relative values fall back under home, e.g.
// XDG_CONFIG_HOME="cfg" with home /home/a gives /home/a/.config.
std::filesystem::path BaseFolder(const char* value, const std::filesystem::path& home,
                                 const char* fallbackUnderHome) {
  if (value != nullptr && value[0] == '/') return value;
  return home / fallbackUnderHome;
}

std::string AccountHome() {
  // A fixed buffer for the entry's strings; an error from getpwuid_r, such as a buffer too small,
  // or no entry at all makes the home folder "/".
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr) {
    return "/";
  }
  return found->pw_dir;
}

// The first folder of systemd's list, when it is an absolute path.
std::optional<std::filesystem::path> ServiceFolder(const char* list) {
  if (list == nullptr || list[0] != '/') return std::nullopt;
  const std::string value(list);
  // Everything before the first ':' is kept; with no ':' find gives npos and substr keeps the
  // whole value, e.g. "/etc/a:/etc/b" gives /etc/a.
  return std::filesystem::path(value.substr(0, value.find(':')));
}

}  // namespace

XdgFolders XdgFoldersFrom(const char* xdgConfigHome, const char* xdgStateHome, const char* home) {
  // A missing or empty home becomes "/", so the fallbacks become /.config and /.local/state.
  const std::filesystem::path homeFolder = home != nullptr && home[0] != '\0' ? home : "/";
  return {BaseFolder(xdgConfigHome, homeFolder, ".config"),
          BaseFolder(xdgStateHome, homeFolder, ".local/state")};
}

XdgFolders XdgFoldersOfThisProcess() {
  const char* home = std::getenv("HOME");
  const std::string accountHome = home != nullptr && home[0] != '\0' ? home : AccountHome();
  return XdgFoldersFrom(std::getenv("XDG_CONFIG_HOME"), std::getenv("XDG_STATE_HOME"),
                        accountHome.c_str());
}

std::filesystem::path SettingsFilePath(const XdgFolders& folders) {
  return folders.configHome / kProgramFolder / kSettingsFileName;
}

std::filesystem::path SimulatedSettingsFilePath(const XdgFolders& folders) {
  std::filesystem::path file = SettingsFilePath(folders);
  // unitpanel.reg becomes unitpanel-simulate.reg in the same folder.
  file.replace_filename(file.stem().string() + "-simulate" + file.extension().string());
  return file;
}

std::filesystem::path LogFolder(const XdgFolders& folders) {
  return folders.stateHome / kProgramFolder;
}

ProgramFolders ProgramFoldersFrom(const XdgFolders& user, const char* configurationDirectory,
                                  const char* logsDirectory) {
  ProgramFolders folders{SettingsFilePath(user), SimulatedSettingsFilePath(user), LogFolder(user)};
  if (const auto settings = ServiceFolder(configurationDirectory)) {
    folders.settingsFile = *settings / kSettingsFileName;
    // The simulated file keeps its own name but moves into the service folder beside the real one.
    folders.simulatedSettingsFile = *settings / SimulatedSettingsFilePath(user).filename();
  }
  // Each service folder replaces its part on its own, so settings may come from systemd while logs
  // stay under the user's state folder.
  if (const auto logs = ServiceFolder(logsDirectory)) folders.logFolder = *logs;
  return folders;
}

ProgramFolders ProgramFoldersOfThisProcess() {
  return ProgramFoldersFrom(XdgFoldersOfThisProcess(), std::getenv("CONFIGURATION_DIRECTORY"),
                            std::getenv("LOGS_DIRECTORY"));
}

}  // namespace glacien::platform
