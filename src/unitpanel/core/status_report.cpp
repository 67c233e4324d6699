/*
 * Gathers the control centre's state into one StatusReport and renders it as key-value text, as
 * JSON and as an exit code. MakeStatusReport decides what may count as current: the overall
 * condition needs a connected link and a reading at most two poll intervals old, while
 * temperatures, fan speeds and the unit's condition need only a connected link and some reading.
 * Limits, locations and directions are reported whatever the connection. StatusText writes one
 * "key: value" line per field with an empty value for anything absent, and StatusValue reads one
 * key back from such text. StatusJson nests the same fields, writes null for absent ones, and
 * shares its schema number with StatusErrorJson.
 */
#include "unitpanel/core/status_report.h"

#include <cstdio>

#include "common/text_encoding.h"
#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/json_writer.h"
#include "unitpanel/core/status_table.h"
#include "unitpanel/core/temperature_units.h"
#include "unitpanel/core/texts.h"

namespace glacien::unitpanel {

namespace {

// FanSpeed treats a speed at or above this value, like a negative one, as no speed at all.
constexpr int32_t kInvalidFanSpeed = 10000;
// A reading older than this many polls says nothing of now.
constexpr int kPollsToStale = 2;

}  // namespace

const char* ConnectionName(const StatusReport& r) {
  // Checked before the connection, so a connected centre that has no reading yet reports
  // "starting" rather than "connected".
  if (r.starting) return "starting";
  switch (r.connection) {
    case Connection::kNotResponding:
      return "not-responding";
    case Connection::kNotConnected:
      return "not-connected";
    case Connection::kBootFirmware:
      return "boot-firmware";
    case Connection::kConnected:
      // Breaks to the return below, which also covers any value outside the enumerators.
      break;
  }
  return "connected";
}

const char* ConditionName(Condition c) {
  switch (c) {
    case Condition::kNormal:
      return "normal";
    case Condition::kWarning:
      return "warning";
    case Condition::kCritical:
      return "critical";
    case Condition::kUnknown:
      break;
  }
  return "unknown";
}

namespace {

const char* ConnectionText(Connection c) {
  switch (c) {
    case Connection::kNotResponding:
      return text::kNotResponding;
    case Connection::kNotConnected:
      return text::kNotConnected;
    case Connection::kBootFirmware:
      return text::kBootFirmwareState;
    case Connection::kConnected:
      break;
  }
  // Connected yields an empty text; MakeStatusReport calls this only for the other connections.
  return "";
}

int32_t InCelsius(int32_t value, bool isCelsius) {
  // The limits are held in the unit the program shows; Fahrenheit ones are converted, and the cast
  // drops any fraction.
  return isCelsius ? value : static_cast<int32_t>(FahrenheitToCelsius(static_cast<float>(value)));
}

std::optional<int32_t> FanSpeed(int32_t rpm, bool live) {
  // A live 1200 gives 1200; a live 10000 or -1 gives no value; and while not live, every speed
  // gives no value.
  if (!live || rpm < 0 || rpm >= kInvalidFanSpeed) return std::nullopt;
  return rpm;
}

std::string Iso8601(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  // Floors to whole seconds and then to whole days, so the time of day is what remains; floor also
  // rounds times before the epoch downwards.
  const auto seconds = floor<std::chrono::seconds>(t);
  const auto day = floor<days>(seconds);
  const year_month_day date{day};
  const hh_mm_ss time{seconds - day};
  char out[32];
  // Zero-padded fields with a trailing Z for UTC; 32 bytes hold any four-digit year.
  std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return out;
}

template <typename T>
std::string TextOf(const std::optional<T>& value) {
  // An absent value becomes an empty string, which StatusText prints as a bare "key: ".
  return value ? std::to_string(*value) : std::string();
}

const char* TextOf(bool value) {
  return value ? "true" : "false";
}

template <typename T>
void NumberOrNull(JsonWriter& json, const std::optional<T>& value) {
  // Absent values become JSON null, so a reader can tell "no value" from zero.
  if (value)
    json.Number(*value);
  else
    json.Null();
}

}  // namespace

StatusReport MakeStatusReport(const ControlCentre& centre) {
  StatusReport r;
  const ProtectionState& protection = centre.protection();
  const ProtectionVerdict& verdict = protection.verdict;
  r.connection = protection.connection;
  const auto& reading = centre.lastReading();
  // Every outcome of a poll either is a reading or leaves the connection other than connected.
  r.starting = !reading && r.connection == Connection::kConnected;
  bool fresh = false;
  if (reading) {
    r.readingTime = reading->wall;
    const Millis age = centre.Now() - reading->at;
    r.ageSeconds = std::chrono::duration_cast<std::chrono::seconds>(age).count();
    // Fresh means an age of at most two poll intervals: with a 1000 ms poll, a reading 2000 ms old
    // is fresh and one 2001 ms old is not.
    fresh = age <= kPollsToStale * centre.PollInterval();
  }
  const bool live = reading && r.connection == Connection::kConnected;
  // A stale reading on a live link still leaves the condition unknown, and StatusExitCode then
  // returns 3.
  r.condition = live && fresh ? verdict.overall : Condition::kUnknown;

  const LiveStatus& status = centre.liveStatus();
  // The status code is reported only once a reading exists.
  if (reading) r.statusCode = status.statusCode;
  // Any connection other than connected names the link state; a connected centre with no reading
  // leaves the state empty.
  if (r.connection != Connection::kConnected)
    r.state = ConnectionText(r.connection);
  else if (reading)
    r.state = LookUpUnitStatus(status.statusCode).caption;
  // Unlike the overall condition, this needs only a live link, not a fresh reading.
  r.unitCondition = live ? verdict.unit : Condition::kUnknown;

  r.countdownSeconds = centre.ShutdownSecondsLeft();
  // Set when any critical source holds the user's cancel; otherwise it keeps its default.
  for (const SourceState& source : protection.sources)
    if (source.level == Condition::kCritical && source.cancelled) r.cancelled = true;

  const bool isCelsius = centre.IsCelsius();
  for (int i = 0; i < kSensorCount; ++i) {
    const SensorData& s = centre.sensors()[i];
    StatusReport::Sensor& out = r.sensors[i];
    out.number = i + 1;
    // Sensor 1 falls back to the evaporator text when it has no location of its own.
    if (HasLocation(s)) out.location = s.name;
    if (i == 0 && out.location.empty()) out.location = text::kEvaporator;
    out.present = PresenceOf(s) == Presence::kLocated;
    // The temperature depends on presence and a live link, not on freshness.
    if (out.present && live) out.temperatureC = s.temperature;
    out.higher = s.higher;
    out.warningLimitC = InCelsius(s.warningLimit, isCelsius);
    out.shutdownLimitC = InCelsius(s.shutDownLimit, isCelsius);
    // A sensor that stopped reading while alarming keeps its condition in the verdict.
    out.condition =
        live && (out.present || verdict.evaluated[i]) ? verdict.sensors[i] : Condition::kUnknown;
  }
  r.frontRpm = FanSpeed(status.frontFanSpeed, live);
  r.rearRpm = FanSpeed(status.rearFanSpeed, live);
  const int32_t speed = centre.cpu().speed.load();
  const int32_t load = centre.cpu().load.load();
  // A speed of zero or less, or a load equal to kLoadFailed, leaves the CPU field absent.
  if (speed > 0) r.cpuMhz = speed;
  if (load != kLoadFailed) r.cpuLoad = load;
  return r;
}

int StatusExitCode(const StatusReport& report) {
  // A running count-down returns 2 whatever the condition is; after that, normal, warning and
  // critical give 0, 1 and 2, and unknown gives 3.
  if (report.countdownSeconds) return 2;
  switch (report.condition) {
    case Condition::kNormal:
      return 0;
    case Condition::kWarning:
      return 1;
    case Condition::kCritical:
      return 2;
    case Condition::kUnknown:
      break;
  }
  return 3;
}

std::string StatusText(const StatusReport& r) {
  std::string out;
  auto line = [&out](const std::string& key, const std::string& value) {
    // Values pass from the program's stored text to UTF-8; the keys are plain ASCII.
    out += key + ": " + Utf8FromStored(value) + "\n";
  };
  line("connection", ConnectionName(r));
  line("condition", ConditionName(r.condition));
  line("reading.time", r.readingTime ? Iso8601(*r.readingTime) : std::string());
  line("reading.age_seconds", TextOf(r.ageSeconds));
  line("unit.status_code", TextOf(r.statusCode));
  line("unit.state", r.state);
  line("unit.condition", ConditionName(r.unitCondition));
  line("countdown.seconds", TextOf(r.countdownSeconds));
  line("countdown.cancelled", TextOf(r.cancelled));
  for (const StatusReport::Sensor& s : r.sensors) {
    const std::string key = "sensor." + std::to_string(s.number) + ".";
    line(key + "location", s.location);
    line(key + "present", TextOf(s.present));
    line(key + "temperature_c", TextOf(s.temperatureC));
    line(key + "condition", ConditionName(s.condition));
    line(key + "direction", s.higher ? "higher" : "lower");
    line(key + "warning_limit_c", std::to_string(s.warningLimitC));
    line(key + "shutdown_limit_c", std::to_string(s.shutdownLimitC));
  }
  line("fan.front.rpm", TextOf(r.frontRpm));
  line("fan.rear.rpm", TextOf(r.rearRpm));
  line("cpu.mhz", TextOf(r.cpuMhz));
  line("cpu.load", TextOf(r.cpuLoad));
  return out;
}

std::string StatusJson(const StatusReport& r) {
  JsonWriter json;
  json.BeginObject();
  // The schema comes first, so a reader can check it before parsing the rest.
  json.Key("schema").Number(StatusReport::kSchema);
  json.Key("time");
  if (r.readingTime)
    json.String(Iso8601(*r.readingTime));
  else
    json.Null();
  json.Key("age_seconds");
  NumberOrNull(json, r.ageSeconds);
  json.Key("connection").String(ConnectionName(r));
  json.Key("condition").String(ConditionName(r.condition));
  json.Key("unit").BeginObject();
  json.Key("status_code");
  NumberOrNull(json, r.statusCode);
  json.Key("state").String(r.state);
  json.Key("condition").String(ConditionName(r.unitCondition));
  json.EndObject();
  json.Key("countdown").BeginObject();
  json.Key("seconds");
  NumberOrNull(json, r.countdownSeconds);
  json.Key("cancelled").Bool(r.cancelled);
  json.EndObject();
  json.Key("sensors").BeginArray();
  for (const StatusReport::Sensor& s : r.sensors) {
    json.BeginObject();
    json.Key("number").Number(s.number);
    json.Key("location").String(s.location);
    json.Key("present").Bool(s.present);
    json.Key("temperature_c");
    NumberOrNull(json, s.temperatureC);
    json.Key("direction").String(s.higher ? "higher" : "lower");
    json.Key("warning_limit_c").Number(s.warningLimitC);
    json.Key("shutdown_limit_c").Number(s.shutdownLimitC);
    json.Key("condition").String(ConditionName(s.condition));
    json.EndObject();
  }
  json.EndArray();
  json.Key("fans").BeginObject();
  json.Key("front_rpm");
  NumberOrNull(json, r.frontRpm);
  json.Key("rear_rpm");
  NumberOrNull(json, r.rearRpm);
  json.EndObject();
  json.Key("cpu").BeginObject();
  json.Key("mhz");
  NumberOrNull(json, r.cpuMhz);
  json.Key("load");
  NumberOrNull(json, r.cpuLoad);
  json.EndObject();
  json.EndObject();
  return json.text();
}

std::string StatusErrorJson(const std::string& error) {
  JsonWriter json;
  // Carries the same schema as a full report; the "error" key is what sets it apart.
  json.BeginObject().Key("schema").Number(StatusReport::kSchema);
  json.Key("error").String(error).EndObject();
  return json.text();
}

std::optional<std::string> StatusValue(const std::string& text, const std::string& key) {
  const std::string prefix = key + ": ";
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Matches only at the start of a line, and the first matching line wins. The ": " in the
    // prefix keeps "sensor.1" from matching "sensor.1.location". For example, "cpu.mhz: 3600"
    // gives "3600", and a bare "cpu.mhz: " gives an empty string rather than no value.
    if (text.compare(start, prefix.size(), prefix) == 0 && start + prefix.size() <= end)
      return text.substr(start + prefix.size(), end - start - prefix.size());
    // After the last line, start moves past the end of the text, which ends the loop.
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace glacien::unitpanel
