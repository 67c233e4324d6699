/*
 * Tests the XDG autostart entry. AutostartFile puts the entry under the autostart folder of the
 * config folder, and Enable writes a desktop entry whose Exec line quotes the program and its
 * argument, making the folder on the way. Disable removes the entry and may be repeated, and a
 * folder that cannot be made raises an error that names it.
 */
#include <gtest/gtest.h>

#include "platform/linux/xdg_autostart.h"
#include "support/temp_dir.h"

namespace glacien::platform {
namespace {

using glacien::testing::ReadFileBytes;
using glacien::testing::TempDir;

// Returns the text between "\nExec=" and the next newline; 6 is the length of that marker. It
// assumes the key exists and is not on the first line.
std::string ExecLine(const std::string& entry) {
  const size_t at = entry.find("\nExec=");
  return entry.substr(at + 6, entry.find('\n', at + 1) - at - 6);
}

TEST(XdgAutostart, CheckingTheChoiceWritesTheEntryAndUncheckingRemovesIt) {
  TempDir config;
  const auto file = AutostartFile({config.path(), config.path()});
  EXPECT_EQ(file, config / "autostart/glacien-unitpanel.desktop");
  XdgAutostart autostart(file);
  EXPECT_FALSE(autostart.Enabled());
  autostart.Enable("/usr/bin/unitpanel", "--wait-for-unit");  // the folder is made on the way
  EXPECT_TRUE(autostart.Enabled());
  const std::string entry = ReadFileBytes(file);
  EXPECT_EQ(entry.rfind("[Desktop Entry]\nType=Application\n", 0), 0u);
  EXPECT_EQ(ExecLine(entry), "\"/usr/bin/unitpanel\" \"--wait-for-unit\"");
  autostart.Disable();
  EXPECT_FALSE(autostart.Enabled());
  EXPECT_NO_THROW(autostart.Disable());  // already gone
}

// Each word is double-quoted. A quote, dollar or backtick gets a backslash, backslashes appear
// doubled in the file (a"b becomes a\\"b), and % becomes %%.
TEST(XdgAutostart, TheCommandSurvivesAnyPathOfTheProgram) {
  const struct {
    const char* program;
    const char* exec;
  } cases[] = {
      {"/opt/My Tools/unitpanel", R"("/opt/My Tools/unitpanel" "--wait-for-unit")"},
      {"/home/a\"b/unitpanel", R"("/home/a\\"b/unitpanel" "--wait-for-unit")"},
      {"/home/$HOME/`x`/unitpanel", R"("/home/\\$HOME/\\`x\\`/unitpanel" "--wait-for-unit")"},
      {"/home/a\\b/unitpanel", R"("/home/a\\\\b/unitpanel" "--wait-for-unit")"},
      {"/srv/100%/unitpanel", R"("/srv/100%%/unitpanel" "--wait-for-unit")"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExecLine(XdgAutostart::EntryFor(c.program, "--wait-for-unit")), c.exec);
}

TEST(XdgAutostart, AFolderThatCannotBeMadeIsReportedWithItsName) {
  TempDir config;
  // A plain file sits where the autostart folder must go, so making the folder fails and no entry
  // is left behind.
  glacien::testing::WriteFileBytes(config / "autostart", "a file where the folder goes");
  XdgAutostart autostart(AutostartFile({config.path(), config.path()}));
  try {
    autostart.Enable("/usr/bin/unitpanel", "--wait-for-unit");
    ADD_FAILURE() << "no failure reported";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("autostart"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(autostart.Enabled());
}

}  // namespace
}  // namespace glacien::platform
