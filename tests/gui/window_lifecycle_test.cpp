#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>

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

// With "Open control center", an alarm brings the window back from the tray without taking the
// keyboard: what the user types goes on into the program they type in, and the alarm action
// they chose stays. Their own "Open" takes the keyboard as before. Whether a window that is
// shown takes the keyboard is the window system's decision, which the offscreen platform does
// not make (it activates every window it shows): this runs on X, under Xvfb.
TEST_F(WindowLifecycle, AnAlarmShowsTheWindowWithoutTakingTheKeyboard) {
  if (QGuiApplication::platformName() != "xcb")
    GTEST_SKIP() << "needs a window system that decides on activation; runs under Xvfb";
  centre.form().WarningHandlingComboBox.Select(2);  // "Open control center"
  centre.WarningHandlingComboBoxChange();
  window.Render();
  window.tabs()->setCurrentIndex(kDisplay);
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  Find<QComboBox>("WarningHandlingComboBox")->setFocus();  // where the user left the focus
  window.hide();                                           // to the tray

  QLineEdit other;
  other.setWindowTitle("Another program");
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  unit.SetStatus(81);  // RESTART DELAY: a warning
  Poll();
  QTest::qWait(200);  // time for the window system to give the keyboard away, were it asked to
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.isActiveWindow());
  ASSERT_EQ(QApplication::focusWidget(), &other);
  QTest::keyClicks(QApplication::focusWidget(), "Ignore");
  EXPECT_EQ(other.text(), "Ignore");
  EXPECT_EQ(centre.form().WarningHandlingComboBox.text, "Open control center");
  EXPECT_EQ(store.ReadInteger("Warning handling Index"), 2);

  for (QAction* a : window.trayIcon()->contextMenu()->actions())
    if (a->text() == "Open") a->trigger();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
}

TEST(WindowPlacement, TheSecondWindowGoesBesideTheFirstAndBothStayOnTheScreen) {
  const QRect screen(0, 0, 1280, 900);
  const QSize sim(300, 400);
  const struct {
    const char* where;
    QRect main;
    QPoint mainAt, simAt;
  } cases[] = {
      {"room on the right", QRect(100, 50, 500, 450), {100, 50}, {612, 50}},
      {"only room on the left", QRect(700, 50, 500, 450), {700, 50}, {388, 50}},
      {"centred: the main one moves over", QRect(290, 200, 700, 450), {268, 200}, {980, 200}},
      {"wider than the screen together: below", QRect(200, 50, 1000, 300), {200, 50}, {200, 362}},
      {"title bar above the top", QRect(100, -40, 500, 450), {100, 0}, {612, 0}},
      {"low on the screen", QRect(100, 700, 500, 450), {100, 450}, {612, 500}},
  };
  for (const auto& c : cases) {
    const auto place = unitpanel::ui::PlaceBeside(c.main, sim, screen);
    EXPECT_EQ(place.main, c.mainAt) << c.where;
    EXPECT_EQ(place.other, c.simAt) << c.where;
    const QRect main(place.main, c.main.size()), other(place.other, sim);
    EXPECT_TRUE(screen.contains(other)) << c.where;
    if (c.main.width() + 12 + sim.width() <= screen.width()) {
      EXPECT_FALSE(main.intersects(other)) << c.where;
    }
  }
}

}  // namespace
}  // namespace glacien::testing
