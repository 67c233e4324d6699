#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/file_settings_store.h"
#include "support/temp_dir.h"
#include "unitpanel/centre_fixture.h"

namespace glacien::unitpanel {
namespace {

// One run of the control centre on a settings file, with every sensor fitted.
struct Session {
  explicit Session(const std::filesystem::path& file) : store(file) {
    unit.SetStatus(1);
    unit.SetTemperature(1, -200);
    for (int n = 2; n <= kSensorCount; ++n) unit.SetTemperature(n, 240);
  }
  ManualClock clock;
  testing::RecordingDialogs dialogs;
  platform::FileSettingsStore store;
  testing::RecordingPower power;
  testing::RecordingSound sound;
  testing::RecordingTray tray;
  testing::RecordingShell shell;
  sim::SimUnit unit;
  sim::SimBackend backend{unit, clock, clock};
  usb::UsbLink link{backend, clock, dialogs, usb::UsbLink::Flavor::kControlCentre};
  ControlCentre centre{{clock, clock, clock, dialogs, store, power, sound, tray, shell, link}};
  FormModel& form() { return centre.form(); }
};

// What a person set and what the page shows after a restart, one entry per stored value.
struct Shown {
  std::string value;
  std::string (*read)(Session&, int);
  int index;
};

std::string Name(Session& r, int n) {
  return r.form().SetupSensorComboBox[n - 1].text;
}
std::string Direction(Session& r, int n) {
  return r.form().ParHighLow[n - 1].text +
         (CentreTestAccess::Context(r.centre).sensors[n - 1].higher ? "/H" : "/L");
}
std::string Warning(Session& r, int n) {
  return r.form().SensorAlm[n - 1].text + "/" +
         std::to_string(CentreTestAccess::Context(r.centre).sensors[n - 1].warningLimit);
}
std::string ShutDown(Session& r, int n) {
  return r.form().SensorShDn[n - 1].text + "/" +
         std::to_string(CentreTestAccess::Context(r.centre).sensors[n - 1].shutDownLimit);
}
std::string Parameter(Session& r, int k) {
  return r.form().DispParam[k - 1].text;
}

TEST(SettingsRoundTrip, EveryValueSetOnThePagesIsThereAfterARestart) {
  testing::TempDir folder;
  const auto file = folder / "unitpanel.reg";
  // Every value differs from its default, so a value that is not written comes back changed.
  std::vector<Shown> expected;
  {
    Session first(file);
    ASSERT_TRUE(first.centre.Create());
    FormModel& f = first.form();
    f.SensorAlm[0].text = "-12";
    first.centre.SensorAlmChange(1);
    f.SensorShDn[0].text = "-3";
    first.centre.SensorShDnChange(1);
    for (int n = 2; n <= kSensorCount; ++n) {
      f.SetupSensorComboBox[n - 1].SetText("Place " + std::to_string(n));
      first.centre.SetupSensorComboBoxChange(n);
      f.ParHighLow[n - 1].Select(0);  // Higher: the default is Lower
      first.centre.ParHighLowChange(n);
      f.SensorAlm[n - 1].text = std::to_string(40 + n);
      first.centre.SensorAlmChange(n);
      f.SensorShDn[n - 1].text = std::to_string(50 + n);
      first.centre.SensorShDnChange(n);
    }
    for (int k = 1; k <= 3; ++k) {
      f.DispParam[k - 1].Select(k);  // the defaults are 5, 6 and 0
      first.centre.DispParamChange(k);
    }
    f.PrimaryTextComboBox.SetText("Line one");
    first.centre.PrimaryTextComboBoxChange();
    f.SecondaryTextComboBox.SetText("Other one");
    first.centre.SecondaryTextComboBoxChange();
    // Never alternating: the texts are kept as typed, not only when line 1 alternates.
    f.DispLine1Int.Select(DisplaySetup::kNever);
    first.centre.DispLine1IntChange();
    f.BootTempComboBox.Select(3);
    first.centre.BootTempComboBoxChange();
    f.WarningHandlingComboBox.Select(2);
    first.centre.WarningHandlingComboBoxChange();
    f.CloseChoiceComboBox.Select(1);
    first.centre.CloseChoiceComboBoxChange();
    f.ReportAddressEdit.text = "admin@example.org";
    first.centre.ReportAddressEditExit();
    first.clock.AdvanceBy(Millis(11000));  // the change tick takes and stores them
    // The unit switch last: it converts and stores the limits in force with the choice.
    f.FahrenheitRadioButton.checked = true;
    f.CelsiusRadioButton.checked = false;
    first.centre.FahrenheitRadioButtonClick();
    first.clock.AdvanceBy(Millis(4000));
    ASSERT_TRUE(first.dialogs.messages.empty()) << first.dialogs.messages.front();

    for (int n = 1; n <= kSensorCount; ++n) {
      if (n > 1) {
        expected.push_back({Name(first, n), Name, n});
        expected.push_back({Direction(first, n), Direction, n});
        EXPECT_EQ(Direction(first, n), "Higher/H") << n;
      }
      expected.push_back({Warning(first, n), Warning, n});
      expected.push_back({ShutDown(first, n), ShutDown, n});
    }
    for (int k = 1; k <= 3; ++k) expected.push_back({Parameter(first, k), Parameter, k});
    first.centre.FormClose();
  }
  EXPECT_EQ(expected[0].value, "10/10") << "sensor 1's warning limit in Fahrenheit";

  Session second(file);
  ASSERT_TRUE(second.centre.Create());
  for (const Shown& s : expected)
    EXPECT_EQ(s.read(second, s.index), s.value) << "entry " << (&s - expected.data());
  const FormModel& f = second.form();
  EXPECT_EQ(f.PrimaryTextComboBox.text, "Line one");
  EXPECT_EQ(f.SecondaryTextComboBox.text, "Other one");
  EXPECT_EQ(f.DispLine1Int.itemIndex, DisplaySetup::kNever);
  EXPECT_EQ(f.BootTempComboBox.itemIndex, 3);
  EXPECT_EQ(f.WarningHandlingComboBox.itemIndex, 2);
  EXPECT_EQ(f.CloseChoiceComboBox.itemIndex, 1);
  EXPECT_EQ(f.ReportAddressEdit.text, "admin@example.org");
  EXPECT_TRUE(f.FahrenheitRadioButton.checked);
  EXPECT_FALSE(second.centre.IsCelsius());
  EXPECT_TRUE(second.dialogs.messages.empty());
}

// Sensor 5 with upper limits: read back as lower ones, its normal temperature would be past
// both limits and count down to a power-off.
TEST(SettingsRoundTrip, TheLastSensorsUpperLimitsStillProtectAfterARestart) {
  testing::TempDir folder;
  const auto file = folder / "unitpanel.reg";
  {
    Session first(file);
    ASSERT_TRUE(first.centre.Create());
    FormModel& f = first.form();
    f.SetupSensorComboBox[4].SetText("Graphic Processor");
    first.centre.SetupSensorComboBoxChange(5);
    first.clock.AdvanceBy(Millis(4000));
    ASSERT_EQ(f.ParHighLow[4].text, "Higher");
    first.centre.FormClose();
  }
  Session second(file);
  ASSERT_TRUE(second.centre.Create());
  second.clock.AdvanceBy(Millis(7000));
  EXPECT_FALSE(second.centre.ShutdownCountingDown());
  EXPECT_EQ(second.form().SystemStatPanel.caption, "Normal");
}

}  // namespace
}  // namespace glacien::unitpanel
