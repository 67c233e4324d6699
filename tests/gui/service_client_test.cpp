// The window while the system service holds the unit: the service's bus values as the System
// page shows them, and (on the private system bus of the programs test) the window following the
// service and cancelling through it.
#include <QDBusConnection>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unitpanel/core/live_status.h"
#include "unitpanel/core/texts.h"
#include "unitpanel/ui/main_window.h"
#include "unitpanel/ui/service_client.h"

namespace glacien::unitpanel::ui {
namespace {

// Builds the expected text through TemperatureText with its flag set to true, so the rows below
// compare against the same formatting and not a hand-written string.
std::string TemperatureOf(int celsius) {
  return TemperatureText(celsius, true);
}

// Builds one entry of the bus's Sensors list; temperature_c is left out altogether when celsius is
// empty, which is how a sensor without a reading arrives.
QVariantMap Sensor(int number, const QString& location, bool present, const QString& condition,
                   std::optional<int> celsius) {
  QVariantMap s{
      {"number", number}, {"location", location}, {"present", present}, {"condition", condition}};
  if (celsius) s.insert("temperature_c", *celsius);
  return s;
}

TEST(ServiceFormTest, TheServicesValuesBecomeTheSystemPage) {
  // The overall Condition is critical while UnitCondition is normal, so the test shows which of
  // the two the System page follows.
  const QVariantMap bus{
      {"Connection", "connected"},
      {"Condition", "critical"},
      {"UnitCondition", "normal"},
      {"State", "Normal"},
      {"CountdownSeconds", 42},
      {"Cancelled", false},
      {"FrontFanRpm", 1500},
      {"RearFanRpm", 0},
      {"CpuMhz", 3400},
      {"CpuLoad", 12},
      {"Sensors",
       QVariantList{Sensor(1, "", true, "critical", 5), Sensor(2, "Ambient", true, "warning", 31),
                    Sensor(3, "", false, "normal", std::nullopt),
                    Sensor(4, "Water", true, "unknown", std::nullopt)}},
  };
  const FormModel f = ServiceForm(bus);
  // The caption takes the alarm text from Condition, not the normal UnitCondition.
  EXPECT_EQ(f.SystemStatPanel.caption, text::kAlarm);  // the sensor's, not the unit's
  EXPECT_EQ(f.SystemStatPanel.font, colour::kRed);
  EXPECT_TRUE(f.ShutdownCountDown.visible);
  // CountdownSeconds 42 becomes the caption "PC power-off in 42 s".
  EXPECT_EQ(f.ShutdownCountDown.caption, "PC power-off in 42 s");
  // The caption keeps a trailing space after the unit.
  EXPECT_EQ(f.CPUSpeedLoadPanel.caption, "3400 MHz ");
  struct Row {
    int index;
    std::string name, temperature, state;
    Colour colour;
    bool visible;
  };
  // Index 0 is sensor number 1: an empty location gives the evaporator name for sensor 1 and the
  // optional name for sensor 3. Sensor 3 is not present, so it shows no reading and a normal green
  // state, and its temperature is hidden. Sensor 4 is present with condition unknown, so it stays
  // visible in gray.
  const Row rows[] = {
      {0, text::kEvaporator, TemperatureOf(5), text::kAlarm, colour::kRed, true},
      {1, "Ambient", TemperatureOf(31), text::kWarning, colour::kOrange, true},
      {2, text::kOptional, text::kNoReading, text::kNormal, colour::kGreen, false},
      {3, "Water", text::kNoReading, text::kUnknown, colour::kGray, true},
  };
  for (const Row& r : rows) {
    // A failure then names the row it came from.
    SCOPED_TRACE(r.index);
    EXPECT_EQ(f.ShowSensor[r.index].caption, r.name);
    EXPECT_EQ(f.Temp[r.index].caption, r.temperature);
    EXPECT_EQ(f.TempStat[r.index].caption, r.state);
    EXPECT_EQ(f.TempStat[r.index].font, r.colour);
    EXPECT_EQ(f.Temp[r.index].visible, r.visible);
  }
  EXPECT_EQ(f.FanRPM1.caption, "1500 RPM");
  EXPECT_EQ(f.Fan1StatusLabel.caption, text::kNormal);
  // RearFanRpm 0 is shown as the zero-RPM text and a stopped fan in red, not as a plain reading.
  EXPECT_EQ(f.FanRPM2.caption, text::kZeroRpm);
  EXPECT_EQ(f.Fan2StatusLabel.caption, text::kStopped);
  EXPECT_EQ(f.Fan2StatusLabel.font, colour::kRed);
}

TEST(ServiceFormTest, AUnitNotReadIsGreyAndNothingCountsDown) {
  // A value of -1 for CountdownSeconds, FrontFanRpm and CpuMhz means no value; Sensors and
  // RearFanRpm are left out entirely.
  const FormModel f = ServiceForm({{"Connection", "not-connected"},
                                   {"Condition", "unknown"},
                                   {"UnitCondition", "unknown"},
                                   {"State", "No unit"},
                                   {"CountdownSeconds", -1},
                                   {"Cancelled", true},
                                   {"FrontFanRpm", -1},
                                   {"CpuMhz", -1}});
  EXPECT_EQ(f.SystemStatPanel.caption, "No unit");
  EXPECT_EQ(f.SystemStatPanel.font, colour::kGray);
  EXPECT_FALSE(f.ShutdownCountDown.visible);
  // With Cancelled true the cancellation text still goes to the status bar, although nothing
  // counts down.
  EXPECT_EQ(f.statusBar, text::kShutdownCancelled);
  EXPECT_EQ(f.FanRPM1.caption, text::kNoReading);
  EXPECT_EQ(f.Fan1StatusLabel.caption, text::kUnknown);
  EXPECT_EQ(f.CPUSpeedLoadPanel.caption, text::kNoReading);
}

// Run by the programs test on its private system bus with a service counting down:
// GLACIEN_SERVICE_CANCEL says what polkit answers ("refused" or "cancelled").
TEST(ServiceClientOnBusTest, TheWindowShowsTheServiceAndCancelsThroughIt) {
  // The variable both turns the test on and chooses which cancel outcome the branches below check.
  const QByteArray expected = qgetenv("GLACIEN_SERVICE_CANCEL");
  if (expected.isEmpty()) GTEST_SKIP() << "needs the system service on a private system bus";
  const QDBusConnection bus = QDBusConnection::systemBus();
  ASSERT_TRUE(ServiceClient::ServiceRuns(bus));
  MainWindow window;
  std::vector<std::string> trace;
  // The callback collects the client's trace lines; the cancelled branch reads the last one.
  ServiceClient client(window, bus, [&](const std::string& line) { trace.push_back(line); });
  window.show();
  auto* countDown = window.findChild<QLabel*>("ShutdownCountDown");
  auto* button = window.findChild<QPushButton*>("CancelShutdownButton");
  ASSERT_TRUE(countDown && button);
  // Waits up to 10 s for the service's first update to show the countdown and its button.
  QTRY_VERIFY_WITH_TIMEOUT(countDown->isVisible() && button->isVisible(), 10000);
  EXPECT_TRUE(countDown->text().startsWith("PC power-off in")) << countDown->text().toStdString();
  EXPECT_EQ(window.findChild<QLabel*>("Temp1")->text().toStdString(), TemperatureOf(5));
  EXPECT_TRUE(window.statusBar()->currentMessage().contains("system service holds the unit"));
  // Tab 1 holds the settings, which are disabled while the service holds the unit.
  EXPECT_FALSE(window.tabs()->widget(1)->isEnabled());  // the settings are the service's

  button->click();
  // When polkit refuses, an error box named ServiceCancelError must appear, and 1.5 s later the
  // countdown must still be showing.
  if (expected == "refused") {
    QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QMessageBox*>("ServiceCancelError") != nullptr,
                             10000);
    EXPECT_TRUE(window.findChild<QMessageBox*>("ServiceCancelError")
                    ->text()
                    .contains("not authorised to cancel"));
    QTest::qWait(1500);
    EXPECT_TRUE(countDown->isVisible());
  } else {
    // Otherwise the countdown disappears, and the last trace line reports the cancel and names
    // Sensor 1.
    QTRY_VERIFY_WITH_TIMEOUT(!countDown->isVisible(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!trace.empty() && trace.back().starts_with("cancel: "), 10000);
    EXPECT_NE(trace.back().find("cancelled for Sensor 1"), std::string::npos) << trace.back();
  }
}

}  // namespace
}  // namespace glacien::unitpanel::ui
