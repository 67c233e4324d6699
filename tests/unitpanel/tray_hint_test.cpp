/*
 * Checks the tray icon's hint text through a CentreFixture. A chosen combo item picks which
 * reading the hint shows, and a typed item shows none. A unit status found by a poll replaces the
 * reading until a normal status is polled again. Each case first sets the unit or the stored
 * settings, then starts the centre or polls, then refreshes or chooses again so the hint is
 * rebuilt.
 */
#include <gtest/gtest.h>

#include "unitpanel/centre_fixture.h"

namespace glacien::unitpanel {
namespace {

class TrayHintTest : public testing::CentreFixture {
 protected:
  // Acts like a user pick: the item is selected, then the combo's change handler runs, and the
  // tests rely on that handler to rebuild the hint.
  void Choose(int item) {
    form().IconShowComboBox.Select(item);
    centre.IconShowComboBoxChange();
  }
};

TEST_F(TrayHintTest, TheHintShowsTheChosenReading) {
  store.values["FahrenCel"] = false;
  store.values["Sensor1Warn"] = 14;  // limits entered in Fahrenheit: -10 and 0 °C
  store.values["Sensor1SDN"] = 32;
  unit.SetTemperature(3, 210);
  Start();
  unit.SetTemperature(1, -200);
  unit.SetAbsent(2);
  Poll();
  // The CPU figures are written straight into the shared cells instead of being measured, so items
  // 5 and 6 show fixed numbers.
  context().cells.speed = 2400;
  context().cells.load = 37;
  const struct {
    int item;
    const char* hint;
  } cases[] = {
      {0, "Evaporator Temp: -4\u00B0F"},  // -20 °C shown in Fahrenheit
      {1, "Sensor 2 Temp: N/A"},         {2, "Sensor 3 Temp: 70\u00B0F"},
      {5, "CPU Speed: 2400 MHz"},        {6, "CPU load: 37 %"},
  };
  for (const auto& c : cases) {
    Choose(c.item);
    EXPECT_EQ(tray.hint, c.hint) << c.item;
  }
  form().IconShowComboBox.SetText("my own");  // typed: no reading
  centre.IconShowComboBoxChange();
  EXPECT_EQ(tray.hint, "");
}

TEST_F(TrayHintTest, AnAlarmReplacesTheReadingUntilTheStateIsNormalAgain) {
  Start();
  Choose(6);
  unit.SetStatus(82);
  Poll();
  RefreshTrayHint();
  EXPECT_EQ(tray.hint, "FAN FAILED");
  unit.SetStatus(1);
  Poll();
  RefreshTrayHint();
  EXPECT_EQ(tray.hint, "CPU load: 0 %");
}

TEST_F(TrayHintTest, TheCountDownIsToldUntilItEndsEvenAfterAPowerOffThatDidNotHappen) {
  Start();
  unit.SetTemperature(1, -200);
  unit.SetStatus(85);
  Poll();
  Run(Millis(170000));
  RefreshTrayHint();
  EXPECT_EQ(tray.hint, "TEMPERATURE FAILURE - PC power-off in 10 s");
  // Refused: the window's text is too long for the tray, which would keep the old hint.
  power.answer = "Access denied";
  Run(Millis(20000));
  RefreshTrayHint();
  EXPECT_EQ(tray.hint.rfind("TEMPERATURE FAILURE - power-off is asked again in 17", 0), 0u)
      << tray.hint;
  unit.SetStatus(1);
  Poll();
  Poll();
  RefreshTrayHint();
  EXPECT_EQ(tray.hint, "Evaporator Temp: -20\u00B0C");
}

}  // namespace
}  // namespace glacien::unitpanel
