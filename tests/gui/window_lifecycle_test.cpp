#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QStatusBar>

#include <gtest/gtest.h>

#include "gui/window_fixture.h"
#include "unitpanel/ui/window_placement.h"

namespace glacien::testing {
namespace {

using WindowLifecycle = WindowFixture;

TEST_F(WindowLifecycle, TheCloseButtonAsksOnceAndTheProgramKeepsWatching) {
  dialogs.choiceAnswers = {0};  // "Keep running in the tray"
  for (int close = 0; close < 2; ++close) {
    window.show();
    window.close();
    EXPECT_TRUE(!window.isVisible() || window.isMinimized()) << close;
    unit.ClearRequests();
    Poll();
    EXPECT_FALSE(unit.requests().empty()) << "still polling after close " << close;
  }
  EXPECT_EQ(dialogs.questions.size(), 1u);
  EXPECT_TRUE(store.ReadBool("Close Keeps Running"));
}

TEST_F(WindowLifecycle, TheAboutBoxNamesTheProgramAndLinksHelpAndLogs) {
  window.SetLogFolder("/var/empty/glacien-logs");
  window.ShowAbout();
  auto* text = window.findChild<QLabel*>("AboutText");
  ASSERT_NE(text, nullptr);
  for (const char* shown : {"Glacien Control Centre 1.23", "Version 1.23", "Licence"})
    EXPECT_TRUE(text->text().contains(shown)) << shown;
  emit text->linkActivated("logs");
  EXPECT_EQ(window.lastOpenedFolder(), "/var/empty/glacien-logs");
  emit text->linkActivated("help");
  EXPECT_TRUE(window.lastHelpUrl().endsWith("#contents")) << window.lastHelpUrl().toStdString();
}

TEST_F(WindowLifecycle, StartAtLoginShowsWhatIsOnTheDiskAndSaysWhatWentWrong) {
  bool onDisk = false;
  std::string problem;
  window.OfferStartAtLogin([&] { return onDisk; },
                           [&](bool on) {
                             if (problem.empty()) onDisk = on;
                             return problem;
                           });
  auto* action = window.findChild<QAction*>("StartAtLoginAction");
  ASSERT_NE(action, nullptr);
  EXPECT_TRUE(action->isVisible());
  EXPECT_FALSE(action->isChecked());
  action->trigger();
  EXPECT_TRUE(onDisk);
  EXPECT_TRUE(action->isChecked());
  problem = "cannot remove the entry: Permission denied";
  action->trigger();
  EXPECT_TRUE(onDisk);
  EXPECT_TRUE(action->isChecked());  // still started at login, as the disk says
  EXPECT_EQ(window.statusBar()->currentMessage(),
            "Error: cannot remove the entry: Permission denied");
}

TEST(WindowPlacement, TheSecondWindowGoesBesideTheFirstAndStaysOnTheScreen) {
  const QRect screen(0, 0, 1280, 900);
  const QSize sim(300, 400);
  const struct {
    const char* where;
    QRect main;
    QPoint expected;
  } cases[] = {
      {"room on the right", QRect(100, 50, 500, 450), QPoint(612, 50)},
      {"only room on the left", QRect(700, 50, 500, 450), QPoint(388, 50)},
      {"no room beside: below", QRect(200, 50, 900, 300), QPoint(200, 362)},
      {"main above the top: title bar kept on screen", QRect(100, -40, 500, 450), QPoint(612, 0)},
      {"main low on the screen", QRect(100, 700, 500, 450), QPoint(612, 500)},
  };
  for (const auto& c : cases) {
    const QPoint at = unitpanel::ui::BesidePosition(c.main, sim, screen);
    EXPECT_EQ(at, c.expected) << c.where;
    EXPECT_TRUE(screen.contains(QRect(at, sim))) << c.where;
  }
}

}  // namespace
}  // namespace glacien::testing
