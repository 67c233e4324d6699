#include <gtest/gtest.h>

#include "common/bytes.h"
#include "unitpanel/centre_fixture.h"
#include "unitpanel/core/temperature_units.h"

namespace glacien::unitpanel {
namespace {

using namespace colour;

class Settings : public testing::CentreFixture {
 protected:
  std::vector<std::vector<uint8_t>> Writes(uint8_t packet) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& r : unit.requests())
      if (r.size() == 28 && r[1] == packet) out.emplace_back(r.begin() + 3, r.begin() + 27);
    return out;
  }
  void Tick() { Run(Millis(4000)); }
};

TEST_F(Settings, FirstStartOnAnEmptyStoreShowsEveryDefault) {
  Start();
  const Sensors& s = context().sensors;
  EXPECT_EQ(s[0].name, "Evaporator");
  EXPECT_TRUE(s[0].higher);
  EXPECT_EQ(s[0].warningLimit, -10);
  EXPECT_EQ(s[0].shutDownLimit, 0);
  for (int i = 1; i < 5; ++i) {
    EXPECT_EQ(s[i].name, "") << i;
    EXPECT_FALSE(s[i].higher) << i;
    EXPECT_EQ(s[i].warningLimit, 5) << i;
    EXPECT_EQ(s[i].shutDownLimit, 0) << i;
    EXPECT_EQ(form().ParHighLow[i].text, "Lower") << i;
  }
  EXPECT_EQ(form().DispParam[0].text, "CPU Speed");
  EXPECT_EQ(form().DispParam[1].text, "CPU Load");
  EXPECT_EQ(form().DispParam[2].text, "Evaporator temp.");
  EXPECT_EQ(form().PrimaryTextComboBox.text, "Speed Load Temp");
  EXPECT_EQ(form().SecondaryTextComboBox.text, "SOLLENT");
  EXPECT_EQ(form().BootTempComboBox.text, "-33");
  EXPECT_EQ(form().WarningHandlingComboBox.text, "Alarm Sound");
  EXPECT_TRUE(context().IsCelsius);
  EXPECT_TRUE(form().CelsiusRadioButton.checked);
  EXPECT_EQ(form().DispLine1Int.text, "5 Sec");
  EXPECT_EQ(timers().DisplayIntervalTimer->Interval(), Millis(5000));
  EXPECT_TRUE(store.writes.empty());  // neither defaults nor loaded values are written back
  Run(Millis(30000));
  EXPECT_TRUE(store.writes.count("Sensor1Warn") == 0);
}

TEST_F(Settings, AStoredConfigurationReachesTheControlsAndRecords) {
  store.values = {{"Sensor1Warn", 14},
                  {"Sensor1SDN", 30},
                  {"Sensor3", std::string("Harddisk")},
                  {"Sensor3HL", int32_t{1}},
                  {"Sensor3Warn", 45},
                  {"Sensor4", std::string("Optional")},
                  {"Param1Index", 0},
                  {"Param2Index", 9},
                  {"DisplayLine1P", std::string("Hello")},
                  {"BootIndex", 20},
                  {"Warning handling Index", 3},
                  {"FahrenCel", false},
                  {"Display Update Interval", 3}};
  Start();
  const Sensors& s = context().sensors;
  EXPECT_EQ(form().SensorAlm[0].text, "14");  // not converted at load
  EXPECT_FALSE(context().IsCelsius);
  EXPECT_TRUE(form().FahrenheitRadioButton.checked);
  EXPECT_EQ(s[2].name, "Harddisk");
  EXPECT_TRUE(s[2].higher);
  EXPECT_EQ(form().SetupSensorComboBox[2].text, "Harddisk");
  EXPECT_EQ(form().ParHighLow[2].text, "Higher");
  EXPECT_TRUE(form().SensorAlm[2].enabled);
  EXPECT_EQ(form().SensorAlm[2].text, "45");
  EXPECT_EQ(s[3].name, "Optional");  // a hand-written "Optional" stays inactive
  EXPECT_FALSE(form().SensorAlm[3].enabled);
  EXPECT_EQ(form().DispParam[0].text, "Evaporator temp.");
  EXPECT_EQ(form().DispParam[1].text, "CPU Load");  // 9 is no entry: the default stays
  EXPECT_TRUE(dialogs.messages.empty());            // the status bar tells it
  EXPECT_EQ(form().PrimaryTextComboBox.text, "Hello");
  EXPECT_EQ(form().BootTempComboBox.text, "-20");
  EXPECT_EQ(form().WarningHandlingComboBox.text, "Ignore");
  EXPECT_EQ(timers().DisplayIntervalTimer->Interval(), Millis(60000));
}

// A stored index that is no entry of its list (-1 was once stored for a typed alarm action)
// must not leave the choice empty: an empty alarm action would silently do nothing at every
// alarm. The default entry is used and the status bar names the setting.
struct OutOfRangeCase {
  const char* name;
  int32_t stored;
  ComboBox& (*list)(FormModel&);
  const char* shown;
};

void PrintTo(const OutOfRangeCase& c, std::ostream* os) {
  *os << '"' << c.name << "\" = " << c.stored;
}

ComboBox& WarningHandling(FormModel& f) {
  return f.WarningHandlingComboBox;
}

class OutOfRangeIndex : public Settings, public ::testing::WithParamInterface<OutOfRangeCase> {};

TEST_P(OutOfRangeIndex, FallsBackToTheDefaultEntryAndTheStatusBarNamesIt) {
  const OutOfRangeCase& c = GetParam();
  store.values[c.name] = c.stored;
  Start();
  EXPECT_EQ(c.list(form()).text, c.shown);
  Run(Millis(1500));
  EXPECT_EQ(shell.statusBar,
            std::vector<std::string>{"The stored value \"" + std::string(c.name) + "\" (" +
                                     std::to_string(c.stored) + ") is no entry of its list; \"" +
                                     c.shown + "\" is used"});
  EXPECT_TRUE(dialogs.messages.empty());
  if (c.list == WarningHandling) {
    unit.SetStatus(81);  // the default action does its work at an alarm
    Poll();
    EXPECT_EQ(sound.plays, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, OutOfRangeIndex,
    ::testing::Values(
        OutOfRangeCase{"Warning handling Index", -1, WarningHandling, "Alarm Sound"},
        OutOfRangeCase{"Warning handling Index", 7, WarningHandling, "Alarm Sound"},
        OutOfRangeCase{"Param2Index", 9, [](FormModel& f) -> ComboBox& { return f.DispParam[1]; },
                       "CPU Load"},
        OutOfRangeCase{"BootIndex", 41,
                       [](FormModel& f) -> ComboBox& { return f.BootTempComboBox; }, "-33"},
        OutOfRangeCase{"Display Update Interval", -1,
                       [](FormModel& f) -> ComboBox& { return f.DispLine1Int; }, "5 Sec"}));

TEST_F(Settings, AValueOfTheWrongTypeCostsOnlyItsSensorsLimitsOnPageAndInRecordAlike) {
  store.values = {{"Sensor2", std::string("Graphic Processor")},
                  {"Sensor2HL", true},
                  {"Sensor2Warn", std::string("45")},
                  {"Sensor2SDN", 70},
                  {"Sensor3", std::string("Harddisk")},
                  {"Sensor3HL", true},
                  {"Sensor3Warn", 50},
                  {"Sensor3SDN", 60},
                  {"Param3Index", 6},
                  {"BootIndex", std::string("x")},
                  {"Warning handling Index", 2}};
  Start();
  EXPECT_EQ(dialogs.messages,
            (std::vector<std::string>{"Error: Invalid data type for 'Sensor2Warn'",
                                      "Error: Invalid data type for 'BootIndex'"}));
  const SensorData& s2 = context().sensors[1];
  EXPECT_EQ(s2.name, "Graphic Processor");
  // Direction and both limits come from the defaults, and the page shows what is evaluated.
  EXPECT_FALSE(s2.higher);
  EXPECT_EQ(s2.warningLimit, 5);
  EXPECT_EQ(s2.shutDownLimit, 0);
  EXPECT_EQ(form().ParHighLow[1].text, "Lower");
  EXPECT_EQ(form().SensorAlm[1].text, "5");
  EXPECT_EQ(form().SensorShDn[1].text, "0");
  EXPECT_EQ(form().SetupSensorComboBox[1].text, "Graphic Processor");
  // The other sensors and settings still load.
  EXPECT_EQ(context().sensors[2].name, "Harddisk");
  EXPECT_EQ(context().sensors[2].shutDownLimit, 60);
  EXPECT_EQ(form().DispParam[2].text, "CPU Load");
  EXPECT_EQ(form().WarningHandlingComboBox.text, "Open control center");

  unit.SetTemperature(1, -200);
  unit.SetTemperature(2, 240);
  unit.SetTemperature(3, 240);
  Poll();
  Poll();
  EXPECT_FALSE(timers().ShutDownTimer->Enabled());
  EXPECT_EQ(form().TempStat[1].caption, "Normal");
}

TEST_F(Settings, TemperatureConversionsRoundAsTheUnitDoes) {
  const std::pair<int, int> toFahrenheit[] = {{40, 104}, {50, 122},  {-10, 14},  {5, 41},
                                              {0, 32},   {-33, -27}, {-40, -40}, {100, 212},
                                              {21, 70},  {-99, -146}};
  for (auto [c, f] : toFahrenheit) EXPECT_EQ(CelsiusToFahrenheit(c), f) << c;
  const std::pair<int, int> toCelsius[] = {{104, 40}, {41, 5},  {42, 6},  {14, -10},
                                           {0, -18},  {31, -1}, {105, 41}};
  for (auto [f, c] : toCelsius) EXPECT_EQ(FahrenheitToCelsius(f), c) << f;
  EXPECT_EQ(RoundToStep(2.5f, 1.0), 3);
  EXPECT_EQ(RoundToStep(-2.5f, 1.0), -3);
  EXPECT_EQ(RoundToStep(7.0f, 0.0), 7);
  for (int c = -60; c <= 120; ++c)
    EXPECT_EQ(FahrenheitToCelsius(CelsiusToFahrenheit(c)), c) << c;  // C to F and back is exact
  EXPECT_EQ(CelsiusToFahrenheit(FahrenheitToCelsius(105)), 106);     // F to C and back need not be
}

// The stored limits are read in the stored unit, so they are stored with the choice, at once.
TEST_F(Settings, AUnitSwitchStoresTheChoiceWithItsLimitsAndSendsAtTheNextTick) {
  Start();
  unit.ClearRequests();
  form().FahrenheitRadioButton.checked = true;
  form().CelsiusRadioButton.checked = false;
  centre.FahrenheitRadioButtonClick();
  EXPECT_EQ(std::get<bool>(store.values["FahrenCel"]), false);
  EXPECT_EQ(form().SensorAlm[0].text, "14");
  EXPECT_EQ(context().sensors[1].warningLimit, 41);
  EXPECT_EQ(std::get<int32_t>(store.values["Sensor1Warn"]), 14);
  EXPECT_EQ(std::get<int32_t>(store.values["Sensor1SDN"]), 32);
  EXPECT_EQ(std::get<int32_t>(store.values["Sensor5Warn"]), 41);
  EXPECT_TRUE(Writes(2).empty());
  Tick();
  ASSERT_EQ(Writes(2).size(), 1u);
  EXPECT_EQ(unit.unitLetter(), 'F');
  EXPECT_EQ(centre.BootTempComboBoxDrawItem(33), "-27\u00B0F");
  EXPECT_EQ(centre.BootTempComboBoxDrawItem(0), "32\u00B0F");
  EXPECT_EQ(form().SensorShDn[4].unit, "\u00B0F");

  // Clicking the already checked button changes nothing and sends nothing.
  centre.FahrenheitRadioButtonClick();
  Tick();
  EXPECT_EQ(store.writes["FahrenCel"], 1);
  EXPECT_EQ(store.writes["Sensor1Warn"], 1);
  EXPECT_EQ(Writes(2).size(), 1u);
}

// The unit's display shows line 2's temperatures in the window's unit; its own letter must be
// the same one, from the start and after every switch, also for a new unit that reports 0 hours.
struct UnitLetterCase {
  int hours;
  char unitLetter;
  bool storedCelsius;
  int lostStartReads;  // the start-up reads of packets 1 and 2 that get no reply
};
// The test's name shows the case, not its bytes (padding would rename it at every listing).
void PrintTo(const UnitLetterCase& c, std::ostream* os) {
  *os << c.hours << " h, unit '" << c.unitLetter << "', stored "
      << (c.storedCelsius ? "Celsius" : "Fahrenheit") << ", " << c.lostStartReads << " lost";
}

class UnitLetter : public Settings, public ::testing::WithParamInterface<UnitLetterCase> {};

TEST_P(UnitLetter, TheUnitsDisplayTakesTheUnitTheWindowShows) {
  const UnitLetterCase& c = GetParam();
  unit.SetHours(c.hours);
  unit.SetUnitLetter(c.unitLetter);
  store.values["FahrenCel"] = c.storedCelsius;
  unit.InjectFault(sim::FaultKind::kNoReply, c.lostStartReads);
  Start();
  const char shown = c.storedCelsius ? 'C' : 'F';
  Poll();
  Tick();
  EXPECT_EQ(unit.unitLetter(), shown);
  EXPECT_EQ(Writes(2).size(), c.unitLetter == shown ? 0u : 1u);
  EXPECT_EQ(std::get<bool>(store.values["FahrenCel"]), c.storedCelsius);  // the user's choice

  const bool toCelsius = !c.storedCelsius;
  form().CelsiusRadioButton.checked = toCelsius;
  form().FahrenheitRadioButton.checked = !toCelsius;
  if (toCelsius)
    centre.CelsiusRadioButtonClick();
  else
    centre.FahrenheitRadioButtonClick();
  Tick();
  EXPECT_EQ(unit.unitLetter(), toCelsius ? 'C' : 'F');
  EXPECT_EQ(unit.hours(), c.hours);  // the unit's own hours went back untouched
}

INSTANTIATE_TEST_SUITE_P(Settings, UnitLetter,
                         ::testing::Values(UnitLetterCase{1234, 'C', true, 0},
                                           UnitLetterCase{1234, 'C', false, 0},
                                           UnitLetterCase{0, 'C', false, 0},
                                           UnitLetterCase{0, 'F', true, 0},
                                           UnitLetterCase{0, 'C', false, 2}));

TEST_F(Settings, AFanModeAndABootTemperatureInOneTickSendPacketThreeTwice) {
  Start();
  form().BootTempComboBox.Select(20);
  centre.BootTempComboBoxChange();
  Tick();
  unit.ClearRequests();
  form().RearFanModeComboBox.Select(1);  // "Low noise"
  centre.RearFanModeComboBoxChange();
  form().BootTempComboBox.Select(33);
  centre.BootTempComboBoxChange();
  Tick();
  const auto sent = Writes(3);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(ReadS16Le(sent[0], 6), -200);  // the fan step goes first, with the old temperature
  EXPECT_EQ(ReadS16Le(sent[1], 6), -330);
  EXPECT_EQ(sent[1][6], 0xB6);
  EXPECT_EQ(sent[1][7], 0xFE);
  for (const auto& p : sent) {
    EXPECT_EQ(ReadU16Le(p, 0), 2100);
    EXPECT_EQ(ReadU16Le(p, 2), 1100);  // front as it was
    EXPECT_EQ(ReadU16Le(p, 16), 750);
    EXPECT_EQ(ReadU16Le(p, 18), 750);
  }
  EXPECT_EQ(std::get<int32_t>(store.values["BootIndex"]), 33);
  EXPECT_EQ(unit.bootTemperatureTenths(), -330);
}

TEST_F(Settings, ManualFanSpeedFollowsTheSliderOnlyWhenTheUserMovesIt) {
  Start();
  // The sliders start where the fans run: the middle of the "Normal" speeds sent at start.
  EXPECT_EQ(form().FrontFanManual.position, 1250);
  EXPECT_EQ(form().RearFanManual.position, 1250);
  form().FrontFanModeComboBox.Select(3);
  centre.FrontFanModeComboBoxChange();
  EXPECT_TRUE(form().FrontFanManual.sliderVisible);
  EXPECT_TRUE(form().ManualLabel.enabled);
  EXPECT_TRUE(form().MinLabel.enabled);
  unit.ClearRequests();
  Tick();
  EXPECT_TRUE(Writes(3).empty());  // nothing until the slider moves
  form().FrontFanManual.position = 1800;
  centre.FrontFanManualChange();
  Tick();
  ASSERT_EQ(Writes(3).size(), 1u);
  EXPECT_EQ(ReadU16Le(Writes(3)[0], 2), 1800);
  EXPECT_EQ(ReadU16Le(Writes(3)[0], 4), 1800);
  form().FrontFanModeComboBox.Select(0);
  centre.FrontFanModeComboBoxChange();
  EXPECT_FALSE(form().FrontFanManual.sliderVisible);
  EXPECT_EQ(form().FrontFanManual.position, 1250);
  EXPECT_FALSE(form().ManualLabel.enabled);
}

TEST_F(Settings, TenSpinClicksGiveOneWriteOfTheFiveWarningLimits) {
  Start();
  for (int i = 0; i < 10; ++i) {
    form().SensorAlm[0].text = std::to_string(-10 + i + 1);
    centre.SensorAlmChange(1);
  }
  EXPECT_EQ(context().sensors[0].warningLimit, -10);  // taken at the tick, with its row
  Tick();
  EXPECT_EQ(context().sensors[0].warningLimit, 0);
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(store.writes["Sensor" + std::to_string(n) + "Warn"], 1);
  EXPECT_EQ(std::get<int32_t>(store.values["Sensor1Warn"]), 0);
  Tick();
  EXPECT_EQ(store.writes["Sensor1Warn"], 1);

  form().SensorAlm[0].text = "";  // a cleared field keeps the record's limit
  centre.SensorAlmChange(1);
  EXPECT_EQ(context().sensors[0].warningLimit, 0);
}

TEST_F(Settings, SensorRowsFollowTheirLocation) {
  unit.SetTemperature(4, 300);  // a sensor is fitted there
  Start();
  form().SetupSensorComboBox[3].SetText("Water pump");  // typed: no list entry
  centre.SetupSensorComboBoxChange(4);
  EXPECT_TRUE(form().SensorAlm[3].enabled);
  EXPECT_EQ(form().SensorAlm[3].color, kWindow);
  EXPECT_TRUE(form().ShowSensor[3].visible);
  Tick();
  EXPECT_EQ(std::get<std::string>(store.values["Sensor4"]), "Water pump");

  form().SetupSensorComboBox[3].Select(0);
  centre.SetupSensorComboBoxChange(4);
  EXPECT_FALSE(form().SensorAlm[3].enabled);
  EXPECT_FALSE(form().ShowSensor[3].visible);
  Tick();
  EXPECT_EQ(std::get<std::string>(store.values["Sensor4"]),
            "Water pump");  // "Optional" is not kept
}

TEST_F(Settings, AListedLocationProposesItsLimitsInTheUnitShown) {
  const struct {
    const char* location;
    bool higher;
    const char* warning;
    const char* shutDown;
    bool celsius;
  } cases[] = {
      {"Ambient", true, "35", "45", true},
      {"Surface microfreezer", false, "14", "10", true},
      {"Surface rearcover", true, "45", "55", true},
      {"Compressor", true, "75", "90", true},
      {"Graphic Processor", true, "85", "95", true},
      {"Harddisk", true, "50", "58", true},
      {"Harddisk", true, "122", "136", false},
      {"Surface microfreezer", false, "57", "50", false},
  };
  unit.SetTemperature(2, 240);
  Start();
  for (const auto& c : cases) {
    const std::string shownUnit = c.celsius ? "C" : "F";
    if (c.celsius != context().IsCelsius) {
      form().FahrenheitRadioButton.checked = !c.celsius;
      form().CelsiusRadioButton.checked = c.celsius;
      centre.FahrenheitRadioButtonClick();
    }
    form().SetupSensorComboBox[1].Select(0);
    centre.SetupSensorComboBoxChange(2);
    ComboBox& box = form().SetupSensorComboBox[1];
    box.SetText(c.location);
    centre.SetupSensorComboBoxChange(2);
    EXPECT_EQ(form().ParHighLow[1].itemIndex, c.higher ? 0 : 1) << c.location << shownUnit;
    EXPECT_EQ(form().SensorAlm[1].text, c.warning) << c.location << shownUnit;
    EXPECT_EQ(form().SensorShDn[1].text, c.shutDown) << c.location << shownUnit;
    Tick();  // taken into the evaluation and stored together
    EXPECT_EQ(context().sensors[1].higher, c.higher) << c.location;
    EXPECT_EQ(std::to_string(std::get<int32_t>(store.values["Sensor2Warn"])), c.warning);
    EXPECT_EQ(std::to_string(std::get<int32_t>(store.values["Sensor2SDN"])), c.shutDown);
  }

  // The user's own limits stay: a typed place proposes nothing, nor does the same place again.
  form().SensorAlm[1].text = "40";
  centre.SensorAlmChange(2);
  for (const char* typed : {"Surface microfreezer", "Water pump"}) {
    form().SetupSensorComboBox[1].SetText(typed);
    centre.SetupSensorComboBoxChange(2);
    EXPECT_EQ(form().SensorAlm[1].text, "40") << typed;
  }
}

TEST_F(Settings, DisplayLineTwoIsExactlySixteenBytesOnBothCharacterSets) {
  Start();
  context().cells.speed = 2400;
  context().cells.load = 35;
  unit.SetTemperature(1, -400);
  Poll();
  const struct {
    char charset;
    int load;
    std::string line;
  } cases[] = {
      {'W', 35, "2400MHz 35% -40\xB2"},
      {'E', 35, "2400MHz 35% -40\xDF"},
      {'W', 100, "2400MHz 100% -40"},
  };
  for (const auto& c : cases) {
    unit.SetCharset(c.charset);
    context().cells.load = c.load;
    Poll();  // the poll reads packet 2 only at start; refresh the stored letter as the unit would
    context().stored.unitConfig.characterSet = static_cast<uint8_t>(c.charset);
    Poll();
    EXPECT_EQ(unit.displayLine2(), c.line);
    EXPECT_EQ(unit.displayLine2().size(), 16u);
  }
}

TEST_F(Settings, LineOneAlternatesUntilNeverAndAgainAfterFiveSeconds) {
  store.values["DisplayLine1S"] = std::string("Mean Machine");
  Start();
  Run(Millis(5000));
  EXPECT_EQ(unit.displayLine1(), "Speed Load Temp ");
  Run(Millis(5000));
  EXPECT_EQ(unit.displayLine1(), "Mean Machine    ");

  form().DispLine1Int.Select(7);
  centre.DispLine1IntChange();
  EXPECT_EQ(std::get<int32_t>(store.values["Display Update Interval"]), 7);
  const int writes = store.writes["DisplayLine1P"];
  Run(Millis(60000));
  EXPECT_EQ(unit.displayLine1(), "Mean Machine    ");
  EXPECT_EQ(store.writes["DisplayLine1P"], writes);

  form().DispLine1Int.Select(0);
  centre.DispLine1IntChange();
  Run(Millis(5000));
  EXPECT_EQ(unit.displayLine1(), "Speed Load Temp ");
}

// The texts are UTF-8 in the store and the window; the unit's display still gets the Latin-1
// bytes it always got, and '?' for what it cannot show.
TEST_F(Settings, AStoredLineOneReachesTheDisplayInItsBytesAndIsStoredBackUnchanged) {
  const std::string text = "K\u00FChler 5\u00B0C \u20AC";
  store.values["DisplayLine1P"] = text;
  Start();
  EXPECT_EQ(form().PrimaryTextComboBox.text, text);
  Run(Millis(5000));
  EXPECT_EQ(unit.displayLine1(),
            "K\xFChler 5\xB0"
            "C ?    ");
  EXPECT_EQ(std::get<std::string>(store.values["DisplayLine1P"]), text);
}

TEST_F(Settings, AFailedWriteIsShownAndNotRetried) {
  Start();
  store.failWrites = true;
  form().SensorAlm[1].text = "7";
  centre.SensorAlmChange(2);
  form().BootTempComboBox.Select(10);
  centre.BootTempComboBoxChange();
  unit.ClearRequests();
  Tick();
  // A row's direction and limits are saved together, each group once.
  EXPECT_EQ(dialogs.messages,
            (std::vector<std::string>{"Error: Failed to set data for 'Sensor2HL'",
                                      "Error: Failed to set data for 'Sensor1Warn'",
                                      "Error: Failed to set data for 'Sensor1SDN'",
                                      "Error: Failed to set data for 'BootIndex'"}));
  EXPECT_TRUE(Writes(3).empty());  // a failed "BootIndex" skips the packet too
  store.failWrites = false;
  Tick();
  EXPECT_EQ(store.writes.count("Sensor1Warn"), 0u);
}

}  // namespace
}  // namespace glacien::unitpanel
