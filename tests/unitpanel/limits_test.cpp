// The sensor limits: which of them protect, what of them is stored, and in which unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "unitpanel/centre_fixture.h"
#include "unitpanel/core/temperature_units.h"
#if !defined(_WIN32)
#include <unistd.h>

#include <filesystem>

#include "platform/linux/file_settings_store.h"
#endif

namespace glacien::unitpanel {
namespace {

constexpr const char* kShutDownFirst = "Shut-down comes before the warning";
constexpr const char* kNotInForce = "Not in force: a limit is no number";

// One start of the program over a settings store, with a unit and a clock of its own.
struct Session {
  explicit Session(SettingsStore& store)
      : centre{{clock, clock, clock, dialogs, store, power, sound, tray, shell, link}} {}
  ManualClock clock;
  testing::RecordingDialogs dialogs;
  testing::RecordingPower power;
  testing::RecordingSound sound;
  testing::RecordingTray tray;
  testing::RecordingShell shell;
  sim::SimUnit unit;
  sim::SimBackend backend{unit, clock, clock};
  usb::UsbLink link{backend, clock, dialogs, usb::UsbLink::Flavor::kControlCentre};
  ControlCentre centre;

  bool Start(int evaporator, int sensor2, int sensor3) {
    unit.SetStatus(1);
    unit.SetTemperature(1, evaporator * 10);
    unit.SetTemperature(2, sensor2 * 10);
    unit.SetTemperature(3, sensor3 * 10);
    return centre.Create();
  }
  void ChooseFahrenheit() {
    centre.form().FahrenheitRadioButton.checked = true;
    centre.form().CelsiusRadioButton.checked = false;
    centre.FahrenheitRadioButtonClick();
  }
};

class Limits : public testing::CentreFixture {
 protected:
  void Tick() { Run(Millis(4000)); }
  void TypeWarning(int sensor, const std::string& text) {
    form().SensorAlm[sensor - 1].text = text;
    centre.SensorAlmChange(sensor);
  }
  void TypeShutDown(int sensor, const std::string& text) {
    form().SensorShDn[sensor - 1].text = text;
    centre.SensorShDnChange(sensor);
  }
  void ChooseDirection(int sensor, bool higher) {
    form().ParHighLow[sensor - 1].Select(higher ? 0 : 1);
    centre.ParHighLowChange(sensor);
  }
  void Choose(bool celsius) {
    form().CelsiusRadioButton.checked = celsius;
    form().FahrenheitRadioButton.checked = !celsius;
    if (celsius)
      centre.CelsiusRadioButtonClick();
    else
      centre.FahrenheitRadioButtonClick();
  }
  int32_t Stored(const std::string& name) { return std::get<int32_t>(store.values.at(name)); }
  // Status-bar texts, shown or still queued.
  long Said(const std::string& text) {
    const auto& queued = context().messages;
    return std::count(queued.begin(), queued.end(), text) +
           std::count(shell.statusBar.begin(), shell.statusBar.end(), text);
  }
  // Sensor 3 on the hard disk with upper limits 50/58 °C, read at 30 °C.
  void PlaceHarddisk() {
    store.values["Sensor3"] = std::string("Harddisk");
    store.values["Sensor3HL"] = true;
    store.values["Sensor3Warn"] = 50;
    store.values["Sensor3SDN"] = 58;
    unit.SetTemperature(1, -200);
    unit.SetTemperature(3, 300);
  }
};

struct HarmlessSideCase {
  bool higher;
  const char* warning;
  const char* shutDown;
  int normal;   // a reading short of both limits
  int between;  // a reading past the shut-down limit, short of the warning limit
};
// The test's name shows the case, not its bytes (pointers would rename it at every listing).
void PrintTo(const HarmlessSideCase& c, std::ostream* os) {
  *os << (c.higher ? "Higher " : "Lower ") << c.warning << "/" << c.shutDown;
}

class HarmlessSide : public Limits, public ::testing::WithParamInterface<HarmlessSideCase> {};

// The user may put the shut-down limit first; the page says so, the row protects as shown, and
// it blocks no save of any sensor.
TEST_P(HarmlessSide, TheRowTakesEffectIsMarkedAndEverySensorSavesAgain) {
  const HarmlessSideCase& c = GetParam();
  PlaceHarddisk();
  unit.SetTemperature(3, c.normal * 10);
  Start();
  Poll();
  ChooseDirection(3, c.higher);
  TypeWarning(3, c.warning);
  TypeShutDown(3, c.shutDown);
  EXPECT_EQ(form().SensorLimitNote[2].caption, kShutDownFirst);
  EXPECT_EQ(form().SensorLimitNote[2].font, colour::kOrange);
  Tick();
  const SensorData& s = context().sensors[2];
  EXPECT_EQ(s.higher, c.higher);
  EXPECT_EQ(std::to_string(s.warningLimit), c.warning);
  EXPECT_EQ(std::to_string(s.shutDownLimit), c.shutDown);
  EXPECT_EQ(std::get<bool>(store.values["Sensor3HL"]), c.higher);
  EXPECT_EQ(std::to_string(Stored("Sensor3Warn")), c.warning);
  EXPECT_EQ(std::to_string(Stored("Sensor3SDN")), c.shutDown);

  TypeWarning(1, "-12");  // another sensor's edit is saved at the next tick
  Tick();
  EXPECT_EQ(Stored("Sensor1Warn"), -12);

  EXPECT_FALSE(centre.ShutdownCountingDown());
  unit.SetTemperature(3, c.between * 10);
  Poll();
  EXPECT_TRUE(centre.ShutdownCountingDown());

  TypeShutDown(3, c.warning);  // equal limits: nothing to point out
  EXPECT_EQ(form().SensorLimitNote[2].caption, "");
}

INSTANTIATE_TEST_SUITE_P(Limits, HarmlessSide,
                         ::testing::Values(HarmlessSideCase{true, "100", "95", 30, 97},
                                           HarmlessSideCase{false, "60", "80", 90, 70}));

class NoNumber : public Limits, public ::testing::WithParamInterface<const char*> {};

// A row whose field holds no number keeps its last limits protecting and stored, says so on the
// page and in the status bar, and holds back no other row. Once it holds numbers, its whole row
// is taken and saved, the direction chosen meanwhile included.
TEST_P(NoNumber, TheRowHoldsBackOnlyItselfAndSaysWhich) {
  const std::string typed = GetParam();
  const std::string said =
      "Sensor 3 (Harddisk): its limits on the page are not in force until both are numbers; the "
      "last ones still are";
  PlaceHarddisk();
  Start();
  Poll();
  ChooseDirection(3, false);
  TypeWarning(3, "40");
  TypeShutDown(3, typed);
  TypeWarning(1, "-12");
  EXPECT_EQ(form().SensorLimitNote[2].caption, kNotInForce);
  EXPECT_EQ(form().SensorLimitNote[2].font, colour::kRed);
  Tick();
  const SensorData& s = context().sensors[2];
  EXPECT_TRUE(s.higher);
  EXPECT_EQ(s.warningLimit, 50);
  EXPECT_EQ(s.shutDownLimit, 58);
  EXPECT_EQ(Stored("Sensor1Warn"), -12);
  for (const char* name : {"Sensor3HL", "Sensor3Warn", "Sensor3SDN"})
    EXPECT_EQ(store.writes[name], 0) << name;
  EXPECT_EQ(Said(said), 1);
  TypeWarning(1, "-11");
  Tick();
  EXPECT_EQ(Stored("Sensor1Warn"), -11);
  EXPECT_EQ(Said(said), 1);  // once, not at every tick

  // A change of unit stores the limits in force in the new unit and leaves the field as typed.
  Choose(false);
  EXPECT_EQ(form().SensorShDn[2].text, typed);
  EXPECT_EQ(form().SensorAlm[2].text, "104");
  EXPECT_EQ(Stored("Sensor3Warn"), 122);
  EXPECT_EQ(Stored("Sensor3SDN"), 136);
  EXPECT_EQ(std::get<bool>(store.values["FahrenCel"]), false);

  TypeShutDown(3, "80");
  EXPECT_EQ(form().SensorLimitNote[2].caption, "");
  Tick();
  EXPECT_FALSE(s.higher);
  EXPECT_EQ(s.warningLimit, 104);
  EXPECT_EQ(s.shutDownLimit, 80);
  EXPECT_EQ(std::get<bool>(store.values["Sensor3HL"]), false);
  EXPECT_EQ(Stored("Sensor3Warn"), 104);
  EXPECT_EQ(Stored("Sensor3SDN"), 80);
}

// Empty, half-typed, not a number, beyond what the field takes.
INSTANTIATE_TEST_SUITE_P(Limits, NoNumber, ::testing::Values("", "-", "7a", "1000"));

// An unwritable store keeps the unit and its limits as they are, on the page, in the evaluation,
// in the store and at the unit, and says why once; a later switch works.
TEST_F(Limits, AUnitSwitchTheStoreRefusesChangesNothing) {
  PlaceHarddisk();
  Start();
  Poll();
  Tick();
  unit.ClearRequests();
  store.failWrites = true;
  Choose(false);
  EXPECT_EQ(dialogs.messages,
            std::vector<std::string>{"Error: Failed to set data for 'Sensor2HL'"});
  EXPECT_TRUE(context().IsCelsius);
  EXPECT_TRUE(form().CelsiusRadioButton.checked);
  EXPECT_FALSE(form().FahrenheitRadioButton.checked);
  EXPECT_EQ(form().SensorAlm[2].text, "50");
  EXPECT_EQ(form().SensorShDn[2].unit, "\u00B0C");
  EXPECT_EQ(context().sensors[2].shutDownLimit, 58);
  EXPECT_EQ(context().stored.unitConfig.temperatureUnit, 'C');
  EXPECT_FALSE(context().pending.UnitPending);
  store.failWrites = false;
  Tick();
  Poll();
  EXPECT_EQ(unit.unitLetter(), 'C');
  for (const auto& r : unit.requests()) EXPECT_FALSE(r.size() == 28 && r[1] == 2);
  EXPECT_FALSE(centre.ShutdownCountingDown());
  EXPECT_EQ(store.values.count("FahrenCel"), 0u);
  EXPECT_EQ(Stored("Sensor3Warn"), 50);

  Choose(false);
  EXPECT_FALSE(context().IsCelsius);
  EXPECT_EQ(Stored("Sensor3Warn"), 122);
  EXPECT_EQ(std::get<bool>(store.values["FahrenCel"]), false);
}

// The store refuses the n-th write of a switch: what was written before goes back.
class RefusingStore final : public SettingsStore {
 public:
  bool ValueExists(const std::string& n) override { return inner.ValueExists(n); }
  int32_t ReadInteger(const std::string& n) override { return inner.ReadInteger(n); }
  bool ReadBool(const std::string& n) override { return inner.ReadBool(n); }
  std::string ReadString(const std::string& n) override { return inner.ReadString(n); }
  double ReadDateTime(const std::string& n) override { return inner.ReadDateTime(n); }
  void WriteInteger(const std::string& n, int32_t v) override {
    Count(n);
    inner.WriteInteger(n, v);
  }
  void WriteBool(const std::string& n, bool v) override {
    Count(n);
    inner.WriteBool(n, v);
  }
  void WriteString(const std::string& n, const std::string& v) override {
    Count(n);
    inner.WriteString(n, v);
  }
  void WriteDateTime(const std::string& n, double v) override {
    Count(n);
    inner.WriteDateTime(n, v);
  }
  void DeleteKey() override { inner.DeleteKey(); }

  testing::FakeSettingsStore inner;
  int refuse = 0;  // the write, counted from 1, that fails; 0: none

 private:
  void Count(const std::string& name) {
    if (refuse > 0 && --refuse == 0) throw SettingsError(FailedToSetDataText(name));
  }
};

class RefusedPartWay : public ::testing::TestWithParam<int> {};

TEST_P(RefusedPartWay, WhatWasWrittenGoesBack) {
  RefusingStore store;
  store.inner.values["FahrenCel"] = true;
  for (int n = 1; n <= 5; ++n) {
    store.inner.values["Sensor" + std::to_string(n) + "Warn"] = 10 * n;
    store.inner.values["Sensor" + std::to_string(n) + "SDN"] = 10 * n + 5;
  }
  const auto before = store.inner.values;
  Session s(store);
  ASSERT_TRUE(s.Start(-20, 30, 30));
  s.clock.AdvanceBy(Millis(3000));
  store.refuse = GetParam();
  s.ChooseFahrenheit();
  ASSERT_EQ(s.dialogs.messages.size(), 1u);
  EXPECT_EQ(s.dialogs.messages[0].rfind("Error: Failed to set data for '", 0), 0u);
  EXPECT_TRUE(s.centre.IsCelsius());
  for (const auto& [name, value] : before) {
    if (name == "FahrenCel")
      EXPECT_EQ(std::get<bool>(store.inner.values[name]), true);
    else
      EXPECT_EQ(std::get<int32_t>(store.inner.values[name]), std::get<int32_t>(value)) << name;
  }
  EXPECT_EQ(s.centre.sensors()[1].warningLimit, 20);
  EXPECT_EQ(s.centre.form().SensorShDn[1].text, "25");
}

// The first write, one half-way through the limits, the choice after all ten limits.
INSTANTIATE_TEST_SUITE_P(Limits, RefusedPartWay, ::testing::Values(1, 6, 11));

// A stored limit is bounded as its spin field is, says which one was not, and converts to the
// other unit within the same bounds.
TEST_F(Limits, AStoredLimitBeyondTheFieldIsBoundedOnLoadAndConvertsSafely) {
  store.values["Sensor2"] = std::string("Harddisk");
  store.values["Sensor2HL"] = true;
  store.values["Sensor2Warn"] = 2000000000;
  store.values["Sensor2SDN"] = std::numeric_limits<int32_t>::max();
  store.values["Sensor4SDN"] = std::numeric_limits<int32_t>::min();
  Start();
  const Sensors& s = context().sensors;
  EXPECT_EQ(s[1].warningLimit, 999);
  EXPECT_EQ(s[1].shutDownLimit, 999);
  EXPECT_EQ(s[3].shutDownLimit, -999);
  EXPECT_EQ(form().SensorAlm[1].text, "999");
  EXPECT_EQ(form().SensorShDn[3].text, "-999");
  EXPECT_EQ(Said("The stored value \"Sensor2Warn\" (2000000000) is out of range; 999 is used"), 1);
  EXPECT_EQ(Said("The stored value \"Sensor2SDN\" (2147483647) is out of range; 999 is used"), 1);
  EXPECT_EQ(Said("The stored value \"Sensor4SDN\" (-2147483648) is out of range; -999 is used"), 1);
  EXPECT_TRUE(dialogs.messages.empty());

  Choose(false);
  EXPECT_EQ(s[1].warningLimit, 999);  // 1830 °F would not fit the field
  EXPECT_EQ(s[3].shutDownLimit, -999);
  EXPECT_EQ(form().SensorAlm[1].text, "999");
  EXPECT_EQ(Stored("Sensor4SDN"), -999);

  const int32_t most = std::numeric_limits<int32_t>::max();
  const int32_t least = std::numeric_limits<int32_t>::min();
  EXPECT_EQ(ConvertWholeDegrees(most, false, -999, 999), 999);
  EXPECT_EQ(ConvertWholeDegrees(least, false, -999, 999), -999);
  EXPECT_EQ(ConvertWholeDegrees(least, true, -999, 999), -999);
  EXPECT_EQ(ConvertWholeDegrees(40, false, -999, 999), 104);
  EXPECT_EQ(ConvertWholeDegrees(104, true, -999, 999), 40);
}

#if !defined(_WIN32)
// The earlier program left a row whose shut-down limit comes first in the settings file. A switch
// to Fahrenheit, and at the next start every limit reads in Fahrenheit: a disk at 30 °C is fine.
TEST(LimitsOnDisk, AUnitSwitchReachesTheFileWithEveryLimit) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("glacien-limits-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto file = folder / "unitpanel.reg";
  {
    platform::FileSettingsStore seed(file);
    seed.WriteString("Sensor2", "Harddisk");
    seed.WriteBool("Sensor2HL", true);
    seed.WriteInteger("Sensor2Warn", 50);
    seed.WriteInteger("Sensor2SDN", 58);
    seed.WriteString("Sensor3", "Graphic Processor");
    seed.WriteBool("Sensor3HL", true);
    seed.WriteInteger("Sensor3Warn", 100);
    seed.WriteInteger("Sensor3SDN", 95);
    seed.WriteBool("FahrenCel", true);
  }
  {
    platform::FileSettingsStore store(file);
    Session first(store);
    ASSERT_TRUE(first.Start(-20, 30, 40));
    EXPECT_EQ(first.centre.form().SensorLimitNote[2].caption, kShutDownFirst);
    first.clock.AdvanceBy(Millis(3000));
    first.ChooseFahrenheit();
    first.clock.AdvanceBy(Millis(8000));
    first.centre.FormClose();
  }
  platform::FileSettingsStore store(file);
  Session next(store);
  ASSERT_TRUE(next.Start(-20, 30, 40));
  next.clock.AdvanceBy(Millis(9000));
  EXPECT_FALSE(next.centre.IsCelsius());
  const Sensors& s = next.centre.sensors();
  EXPECT_EQ(s[1].warningLimit, 122);
  EXPECT_EQ(s[1].shutDownLimit, 136);
  EXPECT_EQ(s[2].warningLimit, 212);
  EXPECT_EQ(s[2].shutDownLimit, 203);
  EXPECT_FALSE(next.centre.ShutdownCountingDown());
  EXPECT_TRUE(next.dialogs.messages.empty());
  std::filesystem::remove_all(folder);
}
#endif

}  // namespace
}  // namespace glacien::unitpanel
