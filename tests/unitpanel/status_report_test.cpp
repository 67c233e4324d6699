#include "unitpanel/core/status_report.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "unitpanel/centre_fixture.h"
#include "unitpanel/core/json_writer.h"

namespace glacien::unitpanel {
namespace {

class Status : public testing::CentreFixture {
 protected:
  // Sensor 2 on the ambient air, upper limits 30/40; the evaporator well below its limits;
  // sensor 3 not fitted.
  void StartWithSensor2() {
    store.values["Sensor2"] = std::string("Ambient");
    store.values["Sensor2HL"] = true;
    store.values["Sensor2Warn"] = 30;
    store.values["Sensor2SDN"] = 40;
    unit.SetTemperature(1, -200);
    unit.SetTemperature(2, 250);
    unit.SetAbsent(3);
    unit.SetFan(false, 1200);
    unit.SetFan(true, 900);
    Start();
    Poll();
  }
  // Every line of the text form as key and value; each key once.
  std::map<std::string, std::string> Lines() {
    std::map<std::string, std::string> lines;
    const std::string text = StatusText(MakeStatusReport(centre));
    for (size_t start = 0; start < text.size();) {
      const size_t end = text.find('\n', start);
      const std::string line = text.substr(start, end - start);
      const size_t colon = line.find(": ");
      EXPECT_NE(colon, std::string::npos) << line;
      EXPECT_TRUE(lines.emplace(line.substr(0, colon), line.substr(colon + 2)).second) << line;
      start = end + 1;
    }
    return lines;
  }
};

enum class Event {
  kNone,
  kWarm,
  kOverheat,
  kOverheatAndCancel,
  kUnplug,
  kOverheatAndUnplug,
  kBootFirmware,
  kFreeze
};

struct Case {
  const char* name;
  Event event;
  const char* connection;
  const char* condition;
  int exitCode;
  bool countingDown;
  bool cancelled;
  const char* sensor2;  // its temperature_c
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class StatusIn : public Status, public ::testing::WithParamInterface<Case> {
 protected:
  void Make(Event event) {
    switch (event) {
      case Event::kNone:
        break;
      case Event::kWarm:
        unit.SetTemperature(2, 350);
        break;
      case Event::kOverheat:
        unit.SetTemperature(1, 50);
        break;
      case Event::kOverheatAndCancel:
        unit.SetTemperature(1, 50);
        Poll();
        centre.CancelShutdownClick();
        break;
      case Event::kUnplug:
        unit.Unplug();
        break;
      case Event::kOverheatAndUnplug:
        unit.SetTemperature(1, 50);
        Poll();
        unit.Unplug();
        break;
      case Event::kBootFirmware:
        unit.EnterBootMode();
        break;
      case Event::kFreeze:
        // The loop decides on no new reading (the window closing): the last one grows old.
        shell.visible = false;
        break;
    }
  }
};

TEST_P(StatusIn, ConnectionConditionCountDownAndExitCodeFollowTheProtection) {
  const Case& c = GetParam();
  StartWithSensor2();
  Make(c.event);
  Poll();
  Poll();
  Poll();
  const StatusReport report = MakeStatusReport(centre);
  EXPECT_EQ(StatusExitCode(report), c.exitCode);
  const auto lines = Lines();
  EXPECT_EQ(lines.at("connection"), c.connection);
  EXPECT_EQ(lines.at("condition"), c.condition);
  EXPECT_EQ(lines.at("countdown.seconds").empty(), !c.countingDown);
  EXPECT_EQ(lines.at("countdown.cancelled"), c.cancelled ? "true" : "false");
  EXPECT_EQ(lines.at("sensor.2.temperature_c"), c.sensor2);
  const bool live = std::string(c.connection) == "connected";
  EXPECT_EQ(lines.at("fan.front.rpm"), live ? "1200" : "");
  EXPECT_EQ(lines.at("fan.rear.rpm"), live ? "900" : "");
  // An absent sensor has no reading, never the unit's stand-in for one.
  EXPECT_EQ(lines.at("sensor.3.present"), "false");
  EXPECT_EQ(lines.at("sensor.3.temperature_c"), "");
  const std::string json = StatusJson(report);
  EXPECT_EQ(json.find("-99"), std::string::npos) << json;
  EXPECT_NE(json.find(std::string("\"connection\":\"") + c.connection + '"'), std::string::npos)
      << json;
  EXPECT_NE(json.find(std::string("\"condition\":\"") + c.condition + '"'), std::string::npos)
      << json;
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, StatusIn,
    ::testing::Values(
        Case{"Normal", Event::kNone, "connected", "normal", 0, false, false, "25"},
        Case{"Warning", Event::kWarm, "connected", "warning", 1, false, false, "35"},
        Case{"CountDown", Event::kOverheat, "connected", "critical", 2, true, false, "25"},
        Case{"Cancelled", Event::kOverheatAndCancel, "connected", "critical", 2, false, true, "25"},
        Case{"Unplugged", Event::kUnplug, "not-connected", "unknown", 3, false, false, ""},
        // A count-down goes on while the unit is away: that is still critical.
        Case{"CountDownUnplugged", Event::kOverheatAndUnplug, "not-connected", "unknown", 2, true,
             false, ""},
        Case{"BootFirmware", Event::kBootFirmware, "boot-firmware", "unknown", 3, false, false, ""},
        Case{"StaleReading", Event::kFreeze, "connected", "unknown", 3, false, false, "25"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(Status, TimeAndAgeOfTheLastReadingGoWithTheClock) {
  StartWithSensor2();
  const auto before = clock.WallNow();
  Poll();
  Run(Millis(1500));
  const StatusReport report = MakeStatusReport(centre);
  ASSERT_TRUE(report.readingTime && report.ageSeconds);
  EXPECT_GE(*report.readingTime, before);
  EXPECT_LE(*report.readingTime, clock.WallNow() - std::chrono::seconds(1));
  EXPECT_EQ(*report.ageSeconds, 1);
  const std::string time = Lines().at("reading.time");
  // 2024-05-01T12:00:00Z
  ASSERT_EQ(time.size(), 20u) << time;
  EXPECT_EQ(time[4], '-');
  EXPECT_EQ(time[10], 'T');
  EXPECT_EQ(time.back(), 'Z');
}

TEST_F(Status, LimitsAreInCelsiusWhateverTheWindowShows) {
  StartWithSensor2();
  form().FahrenheitRadioButton.checked = true;
  form().CelsiusRadioButton.checked = false;
  centre.FahrenheitRadioButtonClick();
  Poll();
  ASSERT_FALSE(centre.IsCelsius());
  ASSERT_NE(centre.sensors()[1].warningLimit, 30);  // the window's limits are now in °F
  const auto lines = Lines();
  EXPECT_EQ(lines.at("sensor.2.warning_limit_c"), "30");
  EXPECT_EQ(lines.at("sensor.2.shutdown_limit_c"), "40");
  EXPECT_EQ(lines.at("sensor.2.temperature_c"), "25");
  EXPECT_EQ(lines.at("sensor.2.direction"), "higher");
  EXPECT_EQ(lines.at("sensor.2.location"), "Ambient");
  EXPECT_EQ(lines.at("sensor.2.condition"), "normal");
}

TEST_F(Status, ValueOfAKeyIsItsLineAndNothingForAnUnknownOne) {
  const std::string text = "connection: connected\nsensor.1.temperature_c: -20\ncpu.load: \n";
  EXPECT_EQ(StatusValue(text, "sensor.1.temperature_c"), "-20");
  EXPECT_EQ(StatusValue(text, "cpu.load"), "");
  EXPECT_EQ(StatusValue(text, "sensor.1"), std::nullopt);
  EXPECT_EQ(StatusValue(text, "temperature_c"), std::nullopt);
}

TEST(JsonWriter, StringsAreEscapedAndAlwaysUtf8) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"K\u00FChler 5\u00B0C \u20AC", "\"K\u00FChler 5\u00B0C \u20AC\""},
      // A byte that is no UTF-8 is taken as Latin-1, so the output stays valid.
      {"23\xB0"
       "C",
       "\"23\u00B0C\""},
      {"say \"hi\" \\ now", R"("say \"hi\" \\ now")"},
      {std::string("a\nb\tc\x01", 6) + '\0', R"("a\nb\tc\u0001\u0000")"},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonWriter().String(c.in).text(), c.out);
  JsonWriter nested;
  nested.BeginObject().Key("a").BeginArray().Number(1).Null().Bool(false).EndArray();
  nested.Key("b").BeginObject().EndObject().EndObject();
  EXPECT_EQ(nested.text(), R"({"a":[1,null,false],"b":{}})");
}

TEST(StatusErrorJson, IsAnObjectWithTheSchemaAndTheError) {
  EXPECT_EQ(StatusErrorJson("no \"centre\""), R"({"schema":1,"error":"no \"centre\""})");
}

}  // namespace
}  // namespace glacien::unitpanel
