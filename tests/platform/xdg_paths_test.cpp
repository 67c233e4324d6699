/*
 * Tests how the settings file and log folder are derived. XdgFoldersFrom takes the config and
 * state folders from environment-style values, falling back under home, and ProgramFoldersFrom
 * replaces either one with a folder list that systemd hands a service.
 */
#include "platform/linux/xdg_paths.h"

#include <gtest/gtest.h>

namespace glacien::platform {
namespace {

// Null, empty and relative values all fall back to home/.config and home/.local/state; with no
// home either, the fallback is rooted at "/".
TEST(XdgPaths, FollowTheEnvironmentOrFallBackUnderHome) {
  const struct {
    const char* config;
    const char* state;
    const char* home;
    const char* settingsFile;
    const char* logFolder;
  } cases[] = {
      {nullptr, nullptr, "/home/ann", "/home/ann/.config/glacien/unitpanel.reg",
       "/home/ann/.local/state/glacien"},
      {"/cfg", "/st", "/home/ann", "/cfg/glacien/unitpanel.reg", "/st/glacien"},
      {"", "", "/home/ann", "/home/ann/.config/glacien/unitpanel.reg",
       "/home/ann/.local/state/glacien"},
      // Relative values are not allowed and so ignored.
      {"cfg", "./st", "/home/ann", "/home/ann/.config/glacien/unitpanel.reg",
       "/home/ann/.local/state/glacien"},
      {nullptr, nullptr, nullptr, "/.config/glacien/unitpanel.reg", "/.local/state/glacien"},
  };
  for (const auto& c : cases) {
    const XdgFolders folders = XdgFoldersFrom(c.config, c.state, c.home);
    EXPECT_EQ(SettingsFilePath(folders), c.settingsFile);
    EXPECT_EQ(LogFolder(folders), c.logFolder);
  }
}

// The simulated unit's settings file sits in the same glacien folder as the user's, with -simulate
// in its name.
TEST(XdgPaths, TheSimulatedUnitKeepsItsOwnSettingsBesideTheUsers) {
  const XdgFolders folders = XdgFoldersFrom("/cfg", "/st", "/home/ann");
  EXPECT_EQ(SimulatedSettingsFilePath(folders), "/cfg/glacien/unitpanel-simulate.reg");
}

// Lists are colon-separated and only the first entry is used. A null, empty or relative value
// leaves that kind with the user's folder, and each kind is decided independently of the other.
TEST(XdgPaths, ASystemServiceKeepsItsFilesInTheFoldersSystemdGivesIt) {
  const XdgFolders user = XdgFoldersFrom(nullptr, nullptr, "/home/ann");
  const struct {
    const char* configuration;
    const char* logs;
    const char* settingsFile;
    const char* simulatedSettingsFile;
    const char* logFolder;
  } cases[] = {
      {"/etc/glacien", "/var/log/glacien", "/etc/glacien/unitpanel.reg",
       "/etc/glacien/unitpanel-simulate.reg", "/var/log/glacien"},
      // Several folders of one kind: the first is the service's own.
      {"/etc/glacien:/etc/other", "/var/log/glacien:/var/log/x", "/etc/glacien/unitpanel.reg",
       "/etc/glacien/unitpanel-simulate.reg", "/var/log/glacien"},
      // Each folder that systemd does not give stays the user's.
      {nullptr, "/var/log/glacien", "/home/ann/.config/glacien/unitpanel.reg",
       "/home/ann/.config/glacien/unitpanel-simulate.reg", "/var/log/glacien"},
      {"/etc/glacien", "", "/etc/glacien/unitpanel.reg", "/etc/glacien/unitpanel-simulate.reg",
       "/home/ann/.local/state/glacien"},
      {"etc/glacien", "log", "/home/ann/.config/glacien/unitpanel.reg",
       "/home/ann/.config/glacien/unitpanel-simulate.reg", "/home/ann/.local/state/glacien"},
  };
  for (const auto& c : cases) {
    const ProgramFolders folders = ProgramFoldersFrom(user, c.configuration, c.logs);
    // Streams the expected path into the failure message so the failing row can be found.
    EXPECT_EQ(folders.settingsFile, c.settingsFile) << c.settingsFile;
    EXPECT_EQ(folders.simulatedSettingsFile, c.simulatedSettingsFile) << c.settingsFile;
    EXPECT_EQ(folders.logFolder, c.logFolder) << c.logFolder;
  }
}

}  // namespace
}  // namespace glacien::platform
