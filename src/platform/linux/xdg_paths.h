#pragma once

#include <filesystem>

namespace glacien::platform {

// The base folders of the XDG base directory rules, from the environment's values (null when
// unset). A value that is empty or not absolute is ignored, as the rules ask; the defaults hang
// under the home folder.
struct XdgFolders {
  std::filesystem::path configHome;  // $XDG_CONFIG_HOME, else ~/.config
  std::filesystem::path stateHome;   // $XDG_STATE_HOME, else ~/.local/state
};

XdgFolders XdgFoldersFrom(const char* xdgConfigHome, const char* xdgStateHome, const char* home);
// From this process's environment; without $HOME, the home folder of the user's account.
XdgFolders XdgFoldersOfThisProcess();

// <config>/glacien/unitpanel.reg
std::filesystem::path SettingsFilePath(const XdgFolders& folders);
// Beside it, the settings of runs against the simulated unit, which never touch the user's.
std::filesystem::path SimulatedSettingsFilePath(const XdgFolders& folders);
// <state>/glacien, the folder of "Operatation.log" and "Error.log".
std::filesystem::path LogFolder(const XdgFolders& folders);

// Where this process keeps its settings and logs. A system service gets its folders from
// systemd (ConfigurationDirectory=, LogsDirectory=: $CONFIGURATION_DIRECTORY and
// $LOGS_DIRECTORY, the first of a ':' list) and keeps its files right in them; each one that is
// not given, or not absolute, is the user's XDG folder as above.
struct ProgramFolders {
  std::filesystem::path settingsFile;
  std::filesystem::path simulatedSettingsFile;
  std::filesystem::path logFolder;
};
ProgramFolders ProgramFoldersFrom(const XdgFolders& user, const char* configurationDirectory,
                                  const char* logsDirectory);
ProgramFolders ProgramFoldersOfThisProcess();

}  // namespace glacien::platform
