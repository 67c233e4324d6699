/*
 * Tests the status report a running centre produces, in several forms: "key: value" text lines,
 * JSON, a process exit code and metrics text. A fixture starts the centre with sensor 2 on ambient
 * air. An `Event` then moves the simulated unit into a state, polls run, and `MakeStatusReport`
 * captures one report that `StatusText`, `StatusJson`, `StatusExitCode` and `StatusMetrics` each
 * render, so every form is checked against the same state. Helpers parse the text lines into a
 * map, check metrics text line by line against the OpenMetrics grammar, and pick out one sample by
 * its exact series. Further tests cover JsonWriter escaping, the error JSON, and metrics for a
 * report where nothing is known.
 */
#include "unitpanel/core/status_report.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "unitpanel/centre_fixture.h"
#include "unitpanel/core/json_writer.h"
#include "unitpanel/core/status_metrics.h"

namespace glacien::unitpanel {
namespace {

class Status : public testing::CentreFixture {
 protected:
  // Sensor 2 on the ambient air, upper limits 30/40; the evaporator well below its limits;
  // sensor 3 not fitted.
  void StartWithSensor2() {
    // Sensor 2 becomes an "Ambient" sensor that alarms on rising temperature, with a warning limit
    // of 30 and a shutdown limit of 40; later cases push it past these.
    store.values["Sensor2"] = std::string("Ambient");
    store.values["Sensor2HL"] = true;
    store.values["Sensor2Warn"] = 30;
    store.values["Sensor2SDN"] = 40;
    // Temperatures are given in tenths of a degree: 250 appears as sensor.2.temperature_c "25", as
    // the cases below expect.
    unit.SetTemperature(1, -200);
    unit.SetTemperature(2, 250);
    // Sensor 3 must then report present "false", with no temperature in any form.
    unit.SetAbsent(3);
    // The false argument sets the front fan and true sets the rear, matching fan.front.rpm "1200"
    // and fan.rear.rpm "900" below.
    unit.SetFan(false, 1200);
    unit.SetFan(true, 900);
    Start();
    // One poll after Start gives the report a reading; before any poll the connection reads
    // "starting".
    Poll();
  }
  // Every line of the text form as key and value; each key once.
  std::map<std::string, std::string> Lines() {
    std::map<std::string, std::string> lines;
    // A fresh report is built on every call, so each use of Lines sees the centre's state at that
    // moment.
    const std::string text = StatusText(MakeStatusReport(centre));
    for (size_t start = 0; start < text.size();) {
      const size_t end = text.find('\n', start);
      const std::string line = text.substr(start, end - start);
      // The split is at the first ": ", so a value may contain one, and "countdown.seconds: "
      // yields an empty value rather than a missing key.
      const size_t colon = line.find(": ");
      EXPECT_NE(colon, std::string::npos) << line;
      // emplace returns false in second for a key already present, so a repeated key fails the
      // test instead of silently replacing the earlier value.
      EXPECT_TRUE(lines.emplace(line.substr(0, colon), line.substr(colon + 2)).second) << line;
      start = end + 1;
    }
    return lines;
  }
};

// Each event is a state that Make puts the unit into after StartWithSensor2.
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

// The expected outcome for one event; an empty sensor2 means no reading is expected for that
// sensor in any form.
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

// Only the case name is printed, so failure messages show the case rather than its fields.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class StatusIn : public Status, public ::testing::WithParamInterface<Case> {
 protected:
  // Make must run after StartWithSensor2, since the events raise temperatures against the limits
  // that call set up.
  void Make(Event event) {
    switch (event) {
      case Event::kNone:
        break;
      case Event::kWarm:
        // 350 is 35 degrees: above sensor 2's warning limit of 30 and below its shutdown limit of
        // 40, so the condition is "warning".
        unit.SetTemperature(2, 350);
        break;
      case Event::kOverheat:
        // The evaporator reading rises to 5 degrees, above its default shutdown limit of 0, which
        // starts the shutdown count-down.
        unit.SetTemperature(1, 50);
        break;
      case Event::kOverheatAndCancel:
        unit.SetTemperature(1, 50);
        // The poll comes first so that a count-down is running for the cancel click to stop.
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
  // The three polls after the event let the centre act on it before the report is taken.
  Make(c.event);
  Poll();
  Poll();
  Poll();
  const StatusReport report = MakeStatusReport(centre);
  EXPECT_EQ(StatusExitCode(report), c.exitCode);
  const auto lines = Lines();
  EXPECT_EQ(lines.at("connection"), c.connection);
  EXPECT_EQ(lines.at("condition"), c.condition);
  // countdown.seconds is empty exactly when no count-down runs.
  EXPECT_EQ(lines.at("countdown.seconds").empty(), !c.countingDown);
  EXPECT_EQ(lines.at("countdown.cancelled"), c.cancelled ? "true" : "false");
  EXPECT_EQ(lines.at("sensor.2.temperature_c"), c.sensor2);
  // Fan speeds are reported only while the unit is connected; in every other state they are empty.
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

// The third argument names each instance after its case, for example
// StatusIn.ConnectionCondition...FollowTheProtection/CountDown.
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

// Before a poll has had its outcome nothing is known of the unit: the connection must not read
// "connected" to a monitor that asks in that moment.
TEST_F(Status, BeforeTheFirstPollsOutcomeTheConnectionIsStartingAndUnknown) {
  unit.SetTemperature(1, -200);
  Start();
  const StatusReport starting = MakeStatusReport(centre);
  // With no poll outcome yet the exit code is 3, the same as any unknown condition.
  EXPECT_EQ(StatusExitCode(starting), 3);
  EXPECT_EQ(Lines().at("connection"), "starting");
  EXPECT_EQ(Lines().at("condition"), "unknown");
  EXPECT_NE(StatusJson(starting).find(R"("connection":"starting")"), std::string::npos);
  Poll();
  EXPECT_EQ(Lines().at("connection"), "connected");
  EXPECT_EQ(StatusExitCode(MakeStatusReport(centre)), 0);
}

TEST_F(Status, AFirstPollThatFindsNoUnitIsAnOutcomeNotAStart) {
  Start();
  // The unit is unplugged before the first poll, so that poll's outcome is "not-connected" rather
  // than still "starting".
  unit.Unplug();
  Poll();
  EXPECT_EQ(Lines().at("connection"), "not-connected");
  EXPECT_EQ(StatusExitCode(MakeStatusReport(centre)), 3);
}

// Whatever a poll finds, those who publish the state hear of it once: a follower gets a line
// per poll and a metrics file never keeps telling of a unit that has gone into its boot firmware.
TEST_P(StatusIn, EveryPollsOutcomeIsPublishedOnce) {
  const Case& c = GetParam();
  StartWithSensor2();
  Make(c.event);
  Poll();
  int published = 0;
  std::string connection;
  // The callback is installed after the first poll, so it counts only the two polls that follow;
  // it reads the connection as the report stands at the moment of publishing.
  centre.onStatus = [&] {
    ++published;
    connection = Lines().at("connection");
  };
  Poll();
  Poll();
  // A window that stopped taking readings publishes none.
  EXPECT_EQ(published, c.event == Event::kFreeze ? 0 : 2);
  if (c.event != Event::kFreeze) {
    EXPECT_EQ(connection, c.connection);
  }
}

TEST_F(Status, TimeAndAgeOfTheLastReadingGoWithTheClock) {
  StartWithSensor2();
  const auto before = clock.WallNow();
  Poll();
  // 1.5 s after the poll the age is 1, so ageSeconds counts whole seconds.
  Run(Millis(1500));
  const StatusReport report = MakeStatusReport(centre);
  ASSERT_TRUE(report.readingTime && report.ageSeconds);
  EXPECT_GE(*report.readingTime, before);
  // The reading is at least one second old by now, so its time cannot be later than now minus one
  // second.
  EXPECT_LE(*report.readingTime, clock.WallNow() - std::chrono::seconds(1));
  EXPECT_EQ(*report.ageSeconds, 1);
  const std::string time = Lines().at("reading.time");
  // 2024-05-01T12:00:00Z
  ASSERT_EQ(time.size(), 20u) << time;
  // The fixed positions check the ISO 8601 UTC layout: the date's dash, the 'T' separator and the
  // trailing 'Z'.
  EXPECT_EQ(time[4], '-');
  EXPECT_EQ(time[10], 'T');
  EXPECT_EQ(time.back(), 'Z');
}

TEST_F(Status, LimitsAreInCelsiusWhateverTheWindowShows) {
  StartWithSensor2();
  form().FahrenheitRadioButton.checked = true;
  form().CelsiusRadioButton.checked = false;
  // The switch converts the window's limits, so 30 °C becomes 86 °F, while the report must still
  // give 30.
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
  // StatusValue matches whole keys only; a key with an empty value gives "", while an unknown key
  // gives nullopt.
  EXPECT_EQ(StatusValue(text, "sensor.1.temperature_c"), "-20");
  EXPECT_EQ(StatusValue(text, "cpu.load"), "");
  // "sensor.1" is only a prefix of a key and "temperature_c" only a suffix, so neither matches.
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
  // The writer places the commas and colons itself; the caller only calls the methods in document
  // order.
  JsonWriter nested;
  nested.BeginObject().Key("a").BeginArray().Number(1).Null().Bool(false).EndArray();
  nested.Key("b").BeginObject().EndObject().EndObject();
  EXPECT_EQ(nested.text(), R"({"a":[1,null,false],"b":{}})");
}

TEST(StatusErrorJson, IsAnObjectWithTheSchemaAndTheError) {
  EXPECT_EQ(StatusErrorJson("no \"centre\""), R"({"schema":1,"error":"no \"centre\""})");
}

// What the OpenMetrics text form (and the older Prometheus form that promtool and node_exporter
// read) allows, checked line by line: every problem found, empty when there is none.
std::vector<std::string> MetricsProblems(const std::string& text) {
  // Metric names follow the grammar [a-zA-Z_:][a-zA-Z0-9_:]*, and the type must be one of the
  // listed kinds.
  static const std::regex kType(
      "# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) "
      "(counter|gauge|histogram|gaugehistogram|stateset|info|summary|unknown)");
  static const std::regex kUnit("# UNIT ([a-zA-Z_:][a-zA-Z0-9_:]*) ([a-zA-Z0-9_:]+)");
  // No double quote, and a backslash only before another or an n: what both forms read alike.
  static const std::regex kHelp(R"(# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) ([^"\\]|\\[\\n])*)");
  // A sample is a name, optional labels in braces and a value, which may be Inf or NaN; a trailing
  // timestamp does not match.
  static const std::regex kSample(
      R"(([a-zA-Z_:][a-zA-Z0-9_:]*)(\{(.*)\})? ([-+]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][-+]?[0-9]+)?|[-+]?Inf|NaN))");
  // A label value may hold only \\, \" and \n as escapes, and no raw quote or line feed.
  static const std::regex kLabel(R"re(([a-zA-Z_][a-zA-Z0-9_]*)="(([^"\\\n]|\\[\\"n])*)")re");
  std::vector<std::string> problems;
  const std::string eof = "# EOF\n";
  // The text must end with "# EOF" followed by a line feed, even when it is otherwise empty.
  if (text.size() < eof.size() || text.compare(text.size() - eof.size(), eof.size(), eof) != 0)
    problems.push_back("does not end with '# EOF' and a line feed");
  // finished holds every family that has already ended, so a family that reappears after another
  // is reported.
  std::set<std::string> finished;
  std::string family;
  std::set<std::string> metadata, labelSets;
  int lineNo = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::string where = "line " + std::to_string(++lineNo) + " '" + line + "': ";
    // The line after "# EOF" ends the scan; any text after it is a problem of its own.
    if (line == "# EOF") {
      if (start < text.size()) problems.push_back(where + "text after '# EOF'");
      break;
    }
    std::smatch m;
    // enter switches to a new family only when the name changes, and clears that family's metadata
    // and label sets.
    auto enter = [&](const std::string& name) {
      if (name == family) return;
      if (!family.empty()) finished.insert(family);
      if (finished.count(name) != 0) problems.push_back(where + name + " was already told");
      family = name;
      metadata.clear();
      labelSets.clear();
    };
    if (line.starts_with("#")) {
      // "# TYPE", "# UNIT" and "# HELP" are each six characters, so the first six characters name
      // the kind of metadata line.
      std::string kind = line.substr(0, std::min<size_t>(6, line.size()));
      if (std::regex_match(line, m, kType) || std::regex_match(line, m, kUnit) ||
          std::regex_match(line, m, kHelp)) {
        enter(m[1]);
        if (!metadata.insert(kind).second) problems.push_back(where + kind + " twice");
        if (!labelSets.empty()) problems.push_back(where + "metadata after samples");
        // For example, family a_celsius with unit celsius passes, but family a with unit celsius
        // fails.
        if (kind == "# UNIT" && !family.ends_with("_" + m[2].str()))
          problems.push_back(where + "the name does not end with its unit");
      } else {
        problems.push_back(where + "not a TYPE, UNIT or HELP line");
      }
      continue;
    }
    // An empty line reaches this check and fails it, since it neither starts with '#' nor matches
    // a sample.
    if (!std::regex_match(line, m, kSample)) {
      problems.push_back(where + "not a sample");
      continue;
    }
    enter(m[1]);
    if (metadata.count("# TYPE") == 0) problems.push_back(where + "a sample without a TYPE");
    // This holds the text inside the braces, and is empty for a sample without labels.
    std::string labels = m[3];
    std::set<std::string> names;
    while (!labels.empty()) {
      std::smatch l;
      // match_continuous anchors each label at the start of what remains, so stray text between
      // labels fails rather than being skipped.
      if (!std::regex_search(labels, l, kLabel, std::regex_constants::match_continuous)) {
        problems.push_back(where + "bad labels at '" + labels + "'");
        break;
      }
      if (!names.insert(l[1]).second) problems.push_back(where + "a label twice");
      labels = labels.substr(l.length());
      if (labels.empty()) break;
      // After a label there must be either the end or a comma followed by more; "x=\"1\"," leaves
      // a lone "," and is reported as a trailing comma.
      if (labels[0] != ',' || labels.size() == 1) {
        problems.push_back(where + "labels not separated by single commas");
        break;
      }
      labels = labels.substr(1);
    }
    // Label sets are compared by their raw text within the family, so the same series written
    // twice is reported.
    if (!labelSets.insert(m[3]).second) problems.push_back(where + "the same labels twice");
  }
  return problems;
}

// The value of the sample written exactly as `series` (name and labels); nothing without one.
std::optional<std::string> Sample(const std::string& text, const std::string& series) {
  // A line matches only when the full series is followed by a space, so "glacien_up" does not
  // match a longer name that starts with it.
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    if (line.starts_with(series + " ")) return line.substr(series.size() + 1);
    start = end + 1;
  }
  return std::nullopt;
}

TEST(MetricsGrammar, FindsWhatTheFormForbids) {
  const std::string good =
      "# TYPE a_celsius gauge\n# UNIT a_celsius celsius\n# HELP a_celsius t\n"
      "a_celsius{x=\"1\",y=\"q\\\"\\\\\\n\"} 2\n# EOF\n";
  EXPECT_EQ(MetricsProblems(good), std::vector<std::string>{});
  for (const std::string bad : {
           "# TYPE a gauge\na 1\n",                                   // no EOF
           "# TYPE a gauge\na{x=\"\"\"} 1\n# EOF\n",                  // a bare quote
           "# TYPE a gauge\na{x=\"\\t\"} 1\n# EOF\n",                 // an unknown escape
           "# TYPE a gauge\na{x=\"1\",} 1\n# EOF\n",                  // a trailing comma
           "# TYPE a gauge\na{x=\"1\"} 1\na{x=\"1\"} 2\n# EOF\n",     // the same series twice
           "# TYPE a gauge\na 1\n# TYPE b gauge\nb 1\na 2\n# EOF\n",  // a family split
           "# TYPE a gauge\n# UNIT a celsius\na 1\n# EOF\n",          // a unit not in the name
           "a 1\n# EOF\n",                                            // no TYPE
           "# TYPE a gauge\na one\n# EOF\n",                          // not a number
           "# TYPE a gauge\n\na 1\n# EOF\n",                          // an empty line
       })
    EXPECT_NE(MetricsProblems(bad), std::vector<std::string>{}) << bad;
}

TEST_P(StatusIn, MetricsAreValidTextAndTellTheSameState) {
  const Case& c = GetParam();
  StartWithSensor2();
  Make(c.event);
  Poll();
  Poll();
  Poll();
  const StatusReport report = MakeStatusReport(centre);
  const std::string text = StatusMetrics(report);
  EXPECT_EQ(MetricsProblems(text), std::vector<std::string>{}) << text;
  // glacien_up is 1 exactly when the condition is known; in CountDownUnplugged it is 0 even though
  // the exit code is 2.
  const bool up = std::string(c.condition) != "unknown";
  EXPECT_EQ(Sample(text, "glacien_up"), up ? "1" : "0") << text;
  // The condition is written as one series per state, with 1 on the current state and 0 on every
  // other.
  for (const char* state : {"normal", "warning", "critical", "unknown"})
    EXPECT_EQ(Sample(text, std::string("glacien_condition{glacien_condition=\"") + state + "\"}"),
              state == std::string(c.condition) ? "1" : "0")
        << state;
  const std::string sensor2 = R"({sensor="2",location="Ambient"})";
  EXPECT_EQ(Sample(text, "glacien_temperature_celsius" + sensor2),
            *c.sensor2 ? std::optional<std::string>(c.sensor2) : std::nullopt);
  EXPECT_EQ(Sample(text, "glacien_warning_limit_celsius" + sensor2), "30");
  EXPECT_EQ(Sample(text, "glacien_shutdown_limit_celsius" + sensor2), "40");
  // A sensor that is not fitted has no series at all, never the unit's stand-in reading.
  EXPECT_EQ(text.find("sensor=\"3\""), std::string::npos) << text;
  EXPECT_EQ(Sample(text, "glacien_countdown_seconds").has_value(), c.countingDown);
  if (c.countingDown) {
    EXPECT_EQ(Sample(text, "glacien_countdown_seconds"), std::to_string(*report.countdownSeconds));
  }
  EXPECT_EQ(
      Sample(text, R"(glacien_fan_rpm{fan="front"})"),
      std::string(c.connection) == "connected" ? std::optional<std::string>("1200") : std::nullopt);
  // The timestamp is whole seconds since the epoch; every case has a reading from the poll in
  // StartWithSensor2, so readingTime holds a value.
  EXPECT_EQ(Sample(text, "glacien_last_reading_timestamp_seconds"),
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                               report.readingTime->time_since_epoch())
                               .count()));
  EXPECT_EQ(Sample(text, std::string(R"(glacien_info{version=")") + ProgramVersion() + "\"}"), "1");
}

TEST(StatusMetrics, ALocationIsQuotedAsALabelValueWhateverTheUserTyped) {
  // The report is default-constructed apart from sensor 2, so it also stands for a report where
  // nothing is known.
  StatusReport report;
  report.sensors[1].number = 2;
  report.sensors[1].present = true;
  report.sensors[1].temperatureC = 21;
  // The location contains a quote, a backslash, a line feed and a lone byte 0xB0; the byte comes
  // out as the UTF-8 pair C2 B0, as JsonWriter handles bytes that are not UTF-8.
  report.sensors[1].location = "Rack \"A\" \\ 2\nnew \xB0";
  const std::string text = StatusMetrics(report);
  EXPECT_EQ(MetricsProblems(text), std::vector<std::string>{}) << text;
  EXPECT_NE(text.find(R"(glacien_temperature_celsius{sensor="2",location="Rack \"A\" \\ 2\nnew )"
                      "\xC2\xB0\"} 21\n"),
            std::string::npos)
      << text;
  // Nothing known: no reading, no count-down, no time; down and unknown.
  EXPECT_EQ(Sample(text, "glacien_up"), "0");
  EXPECT_EQ(Sample(text, "glacien_last_reading_timestamp_seconds"), std::nullopt);
  EXPECT_EQ(Sample(text, R"(glacien_condition{glacien_condition="unknown"})"), "1");
}

TEST(StatusMetrics, DownIsValidAndSaysOnlyThat) {
  // The down text must still pass the grammar check and carry glacien_up 0, without any
  // temperature series.
  const std::string text = StatusMetricsDown();
  EXPECT_EQ(MetricsProblems(text), std::vector<std::string>{}) << text;
  EXPECT_EQ(Sample(text, "glacien_up"), "0");
  EXPECT_EQ(text.find("glacien_temperature"), std::string::npos);
}

}  // namespace
}  // namespace glacien::unitpanel
