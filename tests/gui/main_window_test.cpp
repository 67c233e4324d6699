/*
 * Exercises the main window through WindowFixture: the tests set readings on a simulated unit and
 * read back the packets it receives, while Poll brings in a reading and Run moves time forward.
 * Each test works the window through widgets found by object name. It then checks what the pages
 * show, what reaches the unit after the next tick, what lands in the records of power requests and
 * started programs, and how the help browser, the tray menu and the shut-down count-down behave.
 */
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include "common/bytes.h"
#include "gui/window_fixture.h"
#include "unitpanel/ui/data_files.h"
#include "unitpanel/ui/help_browser.h"

namespace glacien::testing {
namespace {

using unitpanel::ui::MainWindow;

const QString kDegree = QString(QChar(0xB0));

// Every text a person can read on a page: group captions, labels, panels, buttons.
// Where a person clicks a radio button: on its round indicator (the button's width runs past
// its text, and a click there misses).
void ClickRadio(QRadioButton* button) {
  // The option takes the button's own state and geometry, so the indicator rect follows the
  // current style.
  QStyleOptionButton option;
  option.initFrom(button);
  const QRect indicator =
      button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button);
  QTest::mouseClick(button, Qt::LeftButton, {}, indicator.center());
}

QStringList TextsOn(QWidget* page) {
  QStringList texts;
  for (auto* w : page->findChildren<QWidget*>()) {
    // Visibility is judged relative to the page, so texts on a tab that is not shown still count,
    // while widgets hidden within the page do not.
    if (!w->isVisibleTo(page)) continue;
    // A widget can be caught by more than one cast; each match adds its text.
    if (auto* group = qobject_cast<QGroupBox*>(w)) texts << group->title();
    if (auto* label = qobject_cast<QLabel*>(w)) texts << label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) texts << button->text();
  }
  return texts;
}

using MainWindowTest = WindowFixture;

TEST_F(MainWindowTest, ShowsEachTextOnItsPage) {
  EXPECT_EQ(window.windowTitle(), "Glacien Control Centre 1.23");
  QStringList tabs;
  for (int i = 0; i < window.tabs()->count(); ++i) tabs << window.tabs()->tabText(i);
  // The tab order here is the Page index order used by PageWidget and tabs()->setCurrentIndex.
  EXPECT_EQ(tabs, QStringList({"System", "Setup", "Display", "Misc.", "History"}));

  const struct {
    Page page;
    const char* text;
  } shown[] = {
      {kSystem, "Temperatures"},
      {kSystem, "Overall"},
      {kSystem, "Status"},
      {kSystem, "CPU speed"},
      {kSystem, "CPU load"},
      {kSystem, "Fans"},
      {kSystem, "Front (Condenser)"},
      {kSystem, "Rear  (Exhaust)"},
      {kSetup, "Temperatures"},
      {kSetup, "Sensor name/location"},
      {kSetup, "When"},
      {kSetup, "Warning"},
      {kSetup, "Shut-down"},
      {kSetup, "Fans"},
      {kSetup, "Position"},
      {kSetup, "Mode"},
      {kSetup, "Manual"},
      {kSetup, "Min"},
      {kSetup, "Max"},
      {kDisplay, "Display line 1"},
      {kDisplay, "Display line 2"},
      {kDisplay, "Select the text for display line 1."},
      {kDisplay, "Select the parameters for display line 2."},
      {kDisplay, "Primary text"},
      {kDisplay, "Secondary text"},
      {kDisplay, "Interval"},
      {kDisplay, "Parameter 1"},
      {kDisplay, "Parameter 3"},
      {kDisplay, "Tray Icon"},
      {kDisplay, "Select tray icon text"},
      {kDisplay, "Warning Handling"},
      {kDisplay, "Select which event to trigger"},
      {kMisc, "Operation Log"},
      {kMisc, "Error Log"},
      {kMisc, "Boot Control"},
      {kMisc, "Temperature Format"},
      {kMisc, "Total"},
      {kMisc, "&View"},
      {kMisc, "&Clear"},
      {kMisc, "V&iew"},
      {kMisc, "Report"},
      {kMisc, "Boot temperature"},
      {kMisc, "Celsius"},
      {kMisc, "Fahrenheit"},
      {kMisc, "Operation hours"},
  };
  // An ampersand marks a keyboard mnemonic and is not shown.
  for (const auto& s : shown)
    EXPECT_TRUE(
        TextsOn(PageWidget(s.page)).replaceInStrings("&", "").contains(QString(s.text).remove('&')))
        << "\"" << s.text << "\" not on page " << window.tabs()->tabText(s.page).toStdString();
}

TEST_F(MainWindowTest, OptionalSensorThreeLeavesTheSystemPage) {
  // Readings are in tenths of a degree: 215 is shown as "21" followed by the degree sign and "C".
  unit.SetTemperature(3, 215);
  Poll();
  auto* location = Find<QComboBox>("SetupSensorComboBox3");
  ASSERT_NE(location, nullptr);
  // The location list is enabled only once the sensor reports a reading, which is why the reading
  // comes first.
  ASSERT_TRUE(location->isEnabled()) << "a sensor with a reading can be given a location";

  location->setCurrentIndex(location->findText("Compressor"));
  Poll();
  QWidget* system = PageWidget(kSystem);
  for (const char* name : {"ShowSensor3", "Temp3", "TempStat3"})
    EXPECT_TRUE(Find<QLabel>(name)->isVisibleTo(system)) << name;
  EXPECT_EQ(Find<QLabel>("ShowSensor3")->text(), "Compressor");
  EXPECT_EQ(Find<QLabel>("Temp3")->text(), "21" + kDegree + "C");
  EXPECT_TRUE(Find<QSpinBox>("Sensor3Alm")->isEnabled());

  location->setCurrentIndex(location->findText("Optional"));
  // The first pass checks the effect of the choice itself; the Poll at the end of that pass checks
  // that a fresh reading does not bring the row back.
  for (int pass = 0; pass < 2; ++pass) {  // at once, and after the next reading
    for (const char* name : {"ShowSensor3", "Temp3", "TempStat3"})
      EXPECT_FALSE(Find<QLabel>(name)->isVisibleTo(system)) << name << " pass " << pass;
    EXPECT_FALSE(Find<QSpinBox>("Sensor3Alm")->isEnabled());
    EXPECT_FALSE(Find<QSpinBox>("Sensor3ShDn")->isEnabled());
    Poll();
  }
  // Hiding sensor 3 must not hide the other rows.
  EXPECT_TRUE(Find<QLabel>("Temp1")->isVisibleTo(system));
}

TEST_F(MainWindowTest, FanModeChosenInTheWindowReachesTheUnitAtTheNextTick) {
  Run(Millis(4000));  // past the first propagation tick
  auto fanBytes = [&](size_t at) {
    // Each fan's two speeds are little-endian 16-bit words: the front fan at bytes 2 and 4 and the
    // rear fan at bytes 16 and 18 of packet 3.
    return std::pair{ReadU16Le(unit.packet3(), at), ReadU16Le(unit.packet3(), at + 2)};
  };
  ASSERT_EQ(fanBytes(16), std::pair(uint16_t{1100}, uint16_t{1400}));

  auto* rear = Find<QComboBox>("RearFanModeComboBox");
  ASSERT_NE(rear, nullptr);
  window.tabs()->setCurrentIndex(kSetup);
  rear->setFocus();
  QTest::keyClick(rear, Qt::Key_Down);  // the keyboard's way of choosing the next mode
  EXPECT_EQ(rear->currentText(), "Low noise");
  // The combo box shows the new mode at once, but the packet keeps the old speeds until the next
  // propagation tick.
  EXPECT_EQ(fanBytes(16), std::pair(uint16_t{1100}, uint16_t{1400})) << "sent before the tick";

  Run(Millis(4000));
  // "Low noise" sets both rear words to 750, while the front pair stays at 1100 and 1400.
  EXPECT_EQ(fanBytes(16), std::pair(uint16_t{750}, uint16_t{750}));
  EXPECT_EQ(fanBytes(2), std::pair(uint16_t{1100}, uint16_t{1400})) << "front fan untouched";
  Poll();
  EXPECT_EQ(Find<QLabel>("Fan2StatusLabel")->text(), "Low noise");
}

TEST_F(MainWindowTest, FahrenheitRelabelsTemperaturesAndConvertsLimits) {
  // -120 tenths gives -12 °C; in Fahrenheit it is -12 × 9/5 + 32 = 10.4, which the label shows as
  // 10.
  unit.SetTemperature(1, -120);
  Poll();
  window.tabs()->setCurrentIndex(kMisc);
  auto* temp1 = Find<QLabel>("Temp1");
  auto* fahrenheit = Find<QRadioButton>("FahrenheitRadioButton");
  auto* celsius = Find<QRadioButton>("CelsiusRadioButton");
  ASSERT_TRUE(temp1 && fahrenheit && celsius);
  const struct {
    const char* spin;
    int celsius;
    int fahrenheit;
  } limits[] = {{"Sensor1Alm", -10, 14}, {"Sensor2Alm", 5, 41}, {"Sensor1ShDn", 0, 32}};

  EXPECT_EQ(temp1->text(), "-12" + kDegree + "C");
  ClickRadio(fahrenheit);
  Poll();
  EXPECT_TRUE(fahrenheit->isChecked());
  EXPECT_FALSE(celsius->isChecked());
  EXPECT_EQ(temp1->text(), "10" + kDegree + "F");
  for (const auto& l : limits) EXPECT_EQ(Find<QSpinBox>(l.spin)->value(), l.fahrenheit) << l.spin;
  // The unit learns the new letter only after a tick, not when the button is clicked.
  Run(Millis(4000));
  EXPECT_EQ(unit.unitLetter(), 'F');

  ClickRadio(celsius);
  Poll();
  // Switching back restores the original Celsius limits exactly, with no drift from rounding.
  EXPECT_EQ(temp1->text(), "-12" + kDegree + "C");
  for (const auto& l : limits) EXPECT_EQ(Find<QSpinBox>(l.spin)->value(), l.celsius) << l.spin;
}

TEST_F(MainWindowTest, HelpKeyOpensTheContextOfThePageShownFromAnyControl) {
  window.Attach(centre, unitpanel::ui::DataFile("help/unitpanel.html"));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // The controls that keep most keys to themselves: a spin field, a text field, a list.
  const struct {
    Page page;
    const char* control;  // empty: the page itself
    const char* fragment;
  } pages[] = {{kSystem, "", "context-100"},
               {kSetup, "Sensor1Alm", "context-200"},
               {kSetup, "SetupSensorComboBox2", "context-200"},
               {kDisplay, "PrimaryTextComboBox", "context-300"},
               {kMisc, "BootTempComboBox", "context-400"},
               {kHistory, "", "contents"}};
  QTabBar* bar = window.tabs()->tabBar();
  for (const auto& p : pages) {
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(p.page).center());
    ASSERT_EQ(window.tabs()->currentIndex(), p.page);
    // An empty name means the key goes to the page widget itself.
    QWidget* control = *p.control ? Find<QWidget>(p.control) : PageWidget(p.page);
    ASSERT_NE(control, nullptr);
    control->setFocus();
    // If setFocus did not take, the key is still sent to the control so that the check is not
    // skipped.
    QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : control;
    QTest::keyClick(focused, Qt::Key_F1);
    // The page shown picks the help section: 100, 200, 300 and 400 for the four pages with
    // controls, and the contents for History, whichever control has focus.
    EXPECT_EQ(QUrl(window.lastHelpUrl()).fragment(), p.fragment) << p.control;
    auto* help = window.helpBrowser();
    ASSERT_NE(help, nullptr) << p.control;
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->source().fragment(), p.fragment);
    // Opened at the page's section, not at the top.
    if (p.page == kMisc) {
      EXPECT_GT(help->browser()->verticalScrollBar()->value(), 0);
    }
    // Closing the browser and waiting for the window to be active again lets the next F1 reach the
    // window rather than the help browser.
    help->close();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
}

TEST_F(MainWindowTest, TrayMenuOffersOpenAboutExitAndAboutNamesTheProgram) {
  QMenu* menu = window.trayIcon()->contextMenu();
  ASSERT_NE(menu, nullptr);
  QStringList items;
  for (QAction* a : menu->actions())
    if (a->isVisible()) items << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(items, QStringList({"Open", "-", "About", "-", "Exit"}));

  menu->actions().at(4)->trigger();  // "About", after the hidden "Start at login"
  auto* about = window.findChild<QLabel*>("AboutText");
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(about->text().contains("Glacien Control Centre 1.23"));
}

TEST_F(MainWindowTest, UpdateFirmwareIsOfferedOnTheSystemPageWhileTheUnitIsInItsBootFirmware) {
  Poll();
  auto* button = Find<QPushButton>("UpdateFirmwareButton");
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->isVisible());
  unit.EnterBootMode();
  Poll();
  ASSERT_TRUE(button->isVisible());
  EXPECT_EQ(button->text(), QString::fromUtf8("Update firmware\u2026"));

  QTest::mouseClick(button, Qt::LeftButton);
  // The click starts the updater through the program runner, and the test checks its name.
  ASSERT_EQ(programs.started.size(), 1u);
  EXPECT_EQ(programs.started[0].first, "reflash");
  EXPECT_FALSE(button->isVisible()) << "the updater has the unit";
  unit.LeaveBootMode();
  // Ending the updater and leaving boot mode come before the polls, so the button stays hidden
  // after the unit has returned to its normal firmware.
  programs.End();
  Poll();
  Poll();
  EXPECT_FALSE(button->isVisible());
  EXPECT_EQ(Find<QLabel>("SystemStatPanel")->text(), "Normal");
}

TEST_F(MainWindowTest, CancelShutdownIsOfferedInTheWindowAndTheTrayForTheWholeCountDown) {
  unit.SetTemperature(1, 50);  // past the evaporator's shut-down limit
  Poll();
  auto* button = Find<QPushButton>("CancelShutdownButton");
  ASSERT_NE(button, nullptr);
  // The button and the count-down label show up on the first reading past the limit, before any
  // time has run.
  EXPECT_TRUE(button->isVisible());
  EXPECT_EQ(button->text(), "Cancel shutdown");
  QAction* fromTray = nullptr;
  for (QAction* a : window.trayIcon()->contextMenu()->actions())
    if (a->text() == "Cancel shutdown") fromTray = a;
  ASSERT_NE(fromTray, nullptr);
  EXPECT_TRUE(fromTray->isVisible());
  EXPECT_TRUE(Find<QLabel>("ShutdownCountDown")->isVisible());

  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(button->isVisible());
  EXPECT_FALSE(fromTray->isVisible());
  // Cancelling stops this count-down for good: even 400 seconds later, still hot, no power request
  // has been made and the status stays ALARM.
  Run(Millis(400000));  // still hot, but the user said no
  EXPECT_EQ(power.requests, 0);
  EXPECT_EQ(Find<QLabel>("SystemStatPanel")->text(), "ALARM");

  // Once the condition has cleared, a new one counts down again, and the tray offers it.
  unit.SetTemperature(1, -200);
  Poll();
  unit.SetTemperature(1, 50);
  Poll();
  EXPECT_TRUE(fromTray->isVisible());
  fromTray->trigger();
  // The tray action cancels the count-down just as the window's button does.
  Run(Millis(200000));
  EXPECT_EQ(power.requests, 0);
}

}  // namespace
}  // namespace glacien::testing
