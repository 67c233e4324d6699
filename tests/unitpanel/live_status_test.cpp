/*
 * Checks how each poll of the simulated unit turns its status code, sensor readings and fan speeds
 * into the status panel, the per-sensor rows, the alarm action and the shut-down count-down. Each
 * test sets values in the fixture's settings store before Start(), then sets readings on the
 * simulated unit and calls Poll() or Run() to move the clock. It then reads back form captions and
 * fonts, the context's stored status and queued messages, and counters such as errorRecords and
 * sound.plays. Between cases, CancelShutdownClick() stops any count-down a red state started, so
 * one case cannot leak into the next.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "unitpanel/centre_fixture.h"
#include "unitpanel/core/status_table.h"

namespace glacien::unitpanel {
namespace {

using namespace colour;

class LiveStatus : public testing::CentreFixture {
 protected:
  // Sensor 2 on the ambient air, upper limits 30 (warning) and 40 (shut-down).
  void ConfigureSensor2() {
    // The tests call this before Start(), so the centre begins with these limits already in the
    // store.
    store.values["Sensor2"] = std::string("Ambient");
    store.values["Sensor2HL"] = true;
    store.values["Sensor2Warn"] = 30;
    store.values["Sensor2SDN"] = 40;
  }
  // Readings are given in whole degrees and passed to the unit in tenths: 24 becomes 240.
  void Temperatures(int s1, int s2) {
    unit.SetTemperature(1, s1 * 10);
    unit.SetTemperature(2, s2 * 10);
  }
};

TEST_F(LiveStatus, EveryStatusCodeHasItsCaptionColourAndMessage) {
  // One row per status code. A null message means the poll must put nothing into the status bar
  // apart from "Status: ok".
  const struct {
    int code;
    const char* caption;
    Colour colour;
    const char* message;
  } table[] = {
      {0, "POWER UP", kGreen, "POWER UP"},
      {1, "Normal", kGreen, nullptr},
      {2, "BOOT DELAY", kGreen, "BOOT DELAY"},
      {3, "Normal", kGreen, nullptr},
      {4, "Normal", kGreen, nullptr},
      {5, "POWER DOWN", kGreen, "POWER DOWN"},
      {6, "IDLE", kGreen, "IDLE"},
      {7, "REST", kGreen, "REST"},
      {8, "Normal", kGreen, nullptr},
      {80, "TO SLOW", kRed, "TO SLOW - The cooling didnt reach appropiate temperature in time"},
      {81, "RESTART DELAY", kOrange, "RESTART DELAY - Compressor must rest"},
      {82, "FAN FAILED", kOrange, "FAN FAILED - One or both of the fans isn't working properly"},
      {83, "SENSOR FAILED", kRed, "SENSOR FAILED"},
      {84, "CRITICAL TEMPERATURE", kOrange,
       "CRITICAL TEMPERATURE -  System is critical in controlling the temperature"},
      {85, "TEMPERATURE FAILURE", kRed,
       "TEMPERATURE FAILURE - System could not control the temperature"},
      {86, "STOP FAILURE", kRed, "STOP FAILURE - Unsuccesfull attempt to stop the system"},
      {87, "SWITCH ERROR", kRed, "SWITCH ERROR - The compressor's thermal switch did go open"},
      {88, "Normal", kGreen, nullptr},
      {255, "Normal", kGreen, nullptr},
  };
  Start();
  Temperatures(-20, 24);
  for (const auto& row : table) {
    unit.SetStatus(row.code);
    // Both the queue and the shown texts are cleared, so only this poll's message can match.
    context().messages.clear();
    shell.statusBar.clear();
    Poll();
    EXPECT_EQ(form().SystemStatPanel.caption, row.caption) << row.code;
    // A silver panel is compared as red, so a red row passes whether the panel shows silver or red
    // at this moment.
    EXPECT_EQ(form().SystemStatPanel.font == kSilver ? kRed : form().SystemStatPanel.font,
              row.colour)
        << row.code;
    // A code that IsKnownUnitStatus rejects is stored as 3, which the table shows as plain Normal.
    const bool known = IsKnownUnitStatus(static_cast<uint8_t>(row.code));
    EXPECT_EQ(context().stored.liveStatus.statusCode, known ? row.code : 3) << row.code;
    // The pass queues its message first; the status bar may already be showing it.
    std::vector<std::string> seen = shell.statusBar;
    seen.insert(seen.end(), context().messages.begin(), context().messages.end());
    std::erase(seen, "Status: ok");  // shown by the tick between two polls
    // Only the first text seen is checked, because later ticks may add others behind it.
    if (row.message != nullptr) {
      ASSERT_FALSE(seen.empty()) << row.code;
      EXPECT_EQ(seen.front(), row.message);
    } else {
      EXPECT_TRUE(seen.empty()) << row.code;
    }
    // Red codes start the count-down; cancelling it gives the next row a clean start.
    centre.CancelShutdownClick();
  }
}

TEST_F(LiveStatus, SensorOneOverridesAnyGreenStateButOtherSensorsOnlyPlainNormal) {
  ConfigureSensor2();
  Start();
  unit.SetStatus(6);
  // 35 lies between sensor 2's limits of 30 and 40, so that row alone shows Warning.
  Temperatures(-30, 35);  // sensor 2 in warning
  Poll();
  EXPECT_EQ(form().TempStat[1].caption, "Warning");
  EXPECT_EQ(form().TempStat[1].font, kOrange);
  // A non-evaluator warning does not replace a green state other than plain Normal, so IDLE stays.
  EXPECT_EQ(form().SystemStatPanel.caption, "IDLE");
  EXPECT_EQ(form().SystemStatPanel.font, kGreen);
  EXPECT_EQ(errorRecords, 0);

  Temperatures(-5, 24);  // sensor 1 past its warning limit of -10
  Poll();
  EXPECT_EQ(form().SystemStatPanel.caption, "Warning");
  EXPECT_EQ(form().SystemStatPanel.font, kOrange);
  EXPECT_EQ(errorRecords, 1);  // an orange pass raises the alarm action

  // Status 1 is plain Normal, which sensor 2's warning does replace, on the panel and in the tray
  // text.
  unit.SetStatus(1);
  Temperatures(-30, 35);
  Poll();
  EXPECT_EQ(form().SystemStatPanel.caption, "Warning");  // sensor 2 overrides "Normal"
  EXPECT_EQ(context().TrayAlarmText, "Warning");
}

TEST_F(LiveStatus, SensorOnePastItsShutDownLimitStartsTheCountDownWithoutTheAlarmAction) {
  Start();
  // 5 degrees is past sensor 1's shut-down limit, so the row and the panel turn red.
  Temperatures(5, 24);
  Poll();
  EXPECT_EQ(form().TempStat[0].caption, "ALARM");
  EXPECT_EQ(form().SystemStatPanel.caption, "ALARM");
  EXPECT_TRUE(timers().ShutDownTimer->Enabled());
  EXPECT_EQ(sound.plays, 0);   // status below 80, red: no RaiseAlarm
  EXPECT_EQ(errorRecords, 1);  // the count-down's own record
}

TEST_F(LiveStatus, FaultCodesRaiseTheAlarmEveryPollAndRedOnesCountDownOnce) {
  Start();
  Temperatures(-20, 24);
  // 84 is an orange fault: each poll plays the alarm, giving 2 plays for 2 polls, but no
  // count-down starts.
  unit.SetStatus(84);
  Poll();
  Poll();
  EXPECT_EQ(form().SystemStatPanel.caption, "CRITICAL TEMPERATURE");
  EXPECT_EQ(sound.plays, 2);
  EXPECT_FALSE(timers().ShutDownTimer->Enabled());

  // 80 is red, so the same poll also starts the count-down.
  unit.SetStatus(80);
  Poll();
  EXPECT_EQ(form().SystemStatPanel.caption, "TO SLOW");
  EXPECT_TRUE(timers().ShutDownTimer->Enabled());
  const int recordsAfterStart = errorRecords;
  Poll();
  EXPECT_EQ(errorRecords, recordsAfterStart + 1);  // RaiseAlarm again, no second count-down
}

// Sensor3HL is not stored, and the cases show lower-limit behaviour. Readings are in tenths and
// limits in whole degrees, so 50 tenths equals the warning limit of 5 and already counts.
TEST_F(LiveStatus, LowerLimitsIncludeTheLimitsThemselves) {
  store.values["Sensor3"] = std::string("Harddisk");
  store.values["Sensor3Warn"] = 5;
  store.values["Sensor3SDN"] = 0;
  Start();
  Temperatures(-20, 24);
  const struct {
    int tenths;
    const char* state;
  } cases[] = {{60, "Normal"}, {50, "Warning"}, {10, "Warning"}, {0, "ALARM"}, {-50, "ALARM"}};
  for (const auto& c : cases) {
    unit.SetTemperature(3, c.tenths);
    Poll();
    EXPECT_EQ(form().TempStat[2].caption, c.state) << c.tenths;
    centre.CancelShutdownClick();
  }
}

TEST_F(LiveStatus, RowsTemperaturesAndFansFollowTheReadings) {
  // FahrenCel false selects Fahrenheit: 200 tenths is 20 °C, shown as 68 °F.
  store.values["FahrenCel"] = false;
  Start();
  unit.SetTemperature(1, 200);
  unit.SetAbsent(2);
  // Going by the captions checked below, false selects the first fan and true the second. A speed
  // of 0 counts as stopped and turns red.
  unit.SetFan(false, 0);
  unit.SetFan(true, 1300);
  Poll();
  EXPECT_EQ(form().Temp[0].caption, "68\u00B0F");
  EXPECT_FALSE(form().ShowSensor[1].visible);
  EXPECT_EQ(form().SetupSensorComboBox[1].text, "N/A");
  EXPECT_FALSE(form().SetupSensorComboBox[1].enabled);
  EXPECT_EQ(form().FanRPM1.caption, "0 RPM");
  EXPECT_EQ(form().Fan1StatusLabel.caption, "Stopped");
  EXPECT_EQ(form().Fan1StatusLabel.font, kRed);
  EXPECT_EQ(form().FanRPM2.caption, "1300 RPM");
  EXPECT_EQ(form().Fan2StatusLabel.caption, "Normal");

  unit.SetFan(true, 65535);  // an invalid reading keeps the last texts
  unit.SetTemperature(2, 200);
  Poll();
  EXPECT_EQ(form().FanRPM2.caption, "1300 RPM");
  EXPECT_EQ(form().SetupSensorComboBox[1].text, "Optional");  // read again: it may be placed
  EXPECT_TRUE(form().SetupSensorComboBox[1].enabled);
}

// A sensor pulled or plugged in while the program runs counts from the next reading on, and
// keeps the location the user gave it.
TEST_F(LiveStatus, ASensorThatGoesAndComesIsFollowedWithoutARestart) {
  store.values["Sensor3"] = std::string("Harddisk");
  store.values["Sensor3HL"] = true;
  store.values["Sensor3Warn"] = 50;
  store.values["Sensor3SDN"] = 58;
  unit.SetTemperature(3, 300);
  Start();
  Poll();
  ASSERT_TRUE(form().ShowSensor[2].visible);

  unit.SetAbsent(3);
  Poll();
  EXPECT_EQ(form().SetupSensorComboBox[2].text, "N/A");
  EXPECT_FALSE(form().SetupSensorComboBox[2].enabled);
  EXPECT_FALSE(form().SensorAlm[2].enabled);
  EXPECT_FALSE(form().ShowSensor[2].visible);
  EXPECT_FALSE(context().verdict.evaluated[2]);
  Run(Millis(3000));  // the status bar's turn
  EXPECT_NE(std::find(shell.statusBar.begin(), shell.statusBar.end(),
                      "Sensor 3 (Harddisk): the unit reads no sensor there"),
            shell.statusBar.end());
  // A names save while it is missing keeps its location.
  form().SetupSensorComboBox[1].SetText("Water pump");
  // SetupSensorComboBox[1] belongs to sensor 2, which is why the change handler takes 2. Saving
  // the names must not overwrite sensor 3's stored location while that sensor is absent.
  centre.SetupSensorComboBoxChange(2);
  // Four seconds let the save tick run before the store is checked.
  Run(Millis(4000));
  EXPECT_EQ(std::get<std::string>(store.values["Sensor3"]), "Harddisk");

  unit.SetTemperature(3, 600);  // back, and hot
  Poll();
  EXPECT_EQ(form().SetupSensorComboBox[2].text, "Harddisk");
  EXPECT_TRUE(form().SetupSensorComboBox[2].enabled);
  EXPECT_TRUE(form().SensorAlm[2].enabled);
  EXPECT_TRUE(form().ShowSensor[2].visible);
  EXPECT_EQ(form().ShowSensor[2].caption, "Harddisk");
  EXPECT_TRUE(context().verdict.evaluated[2]);
  // Once back, sensor 3 is evaluated again with its stored upper limits.
  EXPECT_TRUE(timers().ShutDownTimer->Enabled());  // 60 degrees: past 58
}

TEST_F(LiveStatus, StatusBarShowsQueuedMessagesInOrderThenStatusOk) {
  Start();
  Temperatures(-20, 24);
  shell.statusBar.clear();
  context().messages.clear();
  unit.SetStatus(2);
  Run(Millis(3000));  // a status tick, then a poll that queues "BOOT DELAY"
  // Back to Normal, so the delayed poll queues no status message of its own, only the connection
  // ones.
  unit.SetStatus(1);
  // The next poll loses both its requests, 3 s each, so the status bar falls behind and
  // catches up one message per tick.
  unit.InjectFault(sim::FaultKind::kNoReply, 2);
  Run(Millis(12000));
  // Each text appears once, in queue order, and "Status: ok" appears only once the queue is empty.
  EXPECT_EQ(shell.statusBar,
            (std::vector<std::string>{"Status: ok", "BOOT DELAY", "Status: ok",
                                      "USB connection lost - retrying",
                                      "USB connection lost - retrying", "Status: ok"}));
}

}  // namespace
}  // namespace glacien::unitpanel
