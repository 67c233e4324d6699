#include "platform/linux/xdg_paths.h"

#include <gtest/gtest.h>

namespace glacien::platform {
namespace {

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

TEST(XdgPaths, TheSimulatedUnitKeepsItsOwnSettingsBesideTheUsers) {
  const XdgFolders folders = XdgFoldersFrom("/cfg", "/st", "/home/ann");
  EXPECT_EQ(SimulatedSettingsFilePath(folders), "/cfg/glacien/unitpanel-simulate.reg");
}

}  // namespace
}  // namespace glacien::platform
