/*
 * Turns a StatusReport into the metrics text form. StatusMetrics writes a fixed sequence of gauge
 * families, and StatusMetricsDown writes only the up flag and the info line. A MetricsText
 * accumulates the output: each Family call sets the name that the following Sample calls print, so
 * samples must come right after their own family. Label values go through MetricLabelValue, and
 * Finish appends the end marker.
 */
#include "unitpanel/core/status_metrics.h"

#include <chrono>

#include "common/command_line.h"
#include "common/text_encoding.h"
#include "unitpanel/core/json_writer.h"

namespace glacien::unitpanel {

namespace {

// The closing line the text form requires; Finish appends it once, after all families.
constexpr const char* kEof = "# EOF\n";

class MetricsText {
 public:
  // The metadata of a family; its samples follow before the next family starts.
  void Family(const char* name, const char* unit, const char* help) {
    // Kept so that every following sample line starts with this family's name.
    family_ = name;
    out_ += std::string("# TYPE ") + name + " gauge\n";
    // A null unit leaves out the UNIT line, as for the fan speeds and the up flag.
    if (unit != nullptr) out_ += std::string("# UNIT ") + name + " " + unit + "\n";
    out_ += std::string("# HELP ") + name + " " + help + "\n";
  }
  // `labels` is made with Label; empty for none.
  void Sample(const std::string& labels, int64_t value) {
    out_ += family_;
    // For example, the labels sensor="1",location="X" give
    // glacien_temperature_celsius{sensor="1",location="X"} 23.
    if (!labels.empty()) out_ += "{" + labels + "}";
    out_ += " " + std::to_string(value) + "\n";
  }
  std::string Finish() { return out_ + kEof; }

 private:
  std::string out_;
  std::string family_;
};

std::string Label(const char* name, std::string_view value) {
  // Builds name="value" with the value escaped; callers join several with commas, as SensorLabels
  // does.
  return std::string(name) + "=\"" + MetricLabelValue(value) + "\"";
}

std::string SensorLabels(const StatusReport::Sensor& s) {
  return Label("sensor", std::to_string(s.number)) + "," + Label("location", s.location);
}

void Info(MetricsText& m) {
  m.Family("glacien_info", nullptr, "The control centre that tells these metrics.");
  // An info metric: its value is always 1, and the version travels in the label.
  m.Sample(Label("version", ProgramVersion()), 1);
}

void Up(MetricsText& m, bool up) {
  m.Family("glacien_up", nullptr,
           "1 while the control centre has a current reading of the unit, else 0.");
  m.Sample({}, up ? 1 : 0);
}

}  // namespace

std::string MetricLabelValue(std::string_view text) {
  std::string out;
  // The text is converted to UTF-8 before escaping; the three escaped characters are ASCII and
  // never occur inside multi-byte sequences, so those pass unchanged.
  for (const char ch : Utf8FromStored(text)) {
    if (ch == '\\')
      out += "\\\\";
    else if (ch == '"')
      out += "\\\"";
    else if (ch == '\n')
      out += "\\n";
    else
      out += ch;
  }
  return out;
}

std::string StatusMetrics(const StatusReport& r) {
  MetricsText m;
  // Without a current reading the condition is unknown: the same test as the exit code's.
  Up(m, r.condition != Condition::kUnknown);

  // Each family is declared even when it gets no sample, so the metadata stays the same from
  // scrape to scrape.
  m.Family("glacien_temperature_celsius", "celsius",
           "Temperature of each fitted sensor, while the unit is read.");
  // An absent temperature gives no sample rather than a zero; the limit families below go by
  // presence alone.
  for (const StatusReport::Sensor& s : r.sensors)
    if (s.temperatureC) m.Sample(SensorLabels(s), *s.temperatureC);
  m.Family("glacien_warning_limit_celsius", "celsius",
           "Warning limit of each fitted sensor (above it for a higher limit, below for a lower).");
  for (const StatusReport::Sensor& s : r.sensors)
    if (s.present) m.Sample(SensorLabels(s), s.warningLimitC);
  m.Family("glacien_shutdown_limit_celsius", "celsius",
           "Limit of each fitted sensor past which the PC is powered off after the count-down.");
  for (const StatusReport::Sensor& s : r.sensors)
    if (s.present) m.Sample(SensorLabels(s), s.shutdownLimitC);

  m.Family("glacien_fan_rpm", nullptr, "Speed of each fan, while the unit is read.");
  // A missing speed leaves its fan out of the family altogether.
  if (r.frontRpm) m.Sample(Label("fan", "front"), *r.frontRpm);
  if (r.rearRpm) m.Sample(Label("fan", "rear"), *r.rearRpm);

  m.Family("glacien_condition", nullptr,
           "The overall condition as a state set: 1 for the current state, 0 for the others.");
  // Every state gets a sample and exactly one of them is 1; a warning, for example, gives normal
  // 0, warning 1, critical 0, unknown 0.
  for (const auto& [state, condition] :
       {std::pair{"normal", Condition::kNormal}, std::pair{"warning", Condition::kWarning},
        std::pair{"critical", Condition::kCritical}, std::pair{"unknown", Condition::kUnknown}})
    m.Sample(Label("glacien_condition", state), r.condition == condition ? 1 : 0);

  m.Family("glacien_countdown_seconds", "seconds",
           "Seconds left before the PC is powered off; no sample while nothing counts down.");
  if (r.countdownSeconds) m.Sample({}, *r.countdownSeconds);

  m.Family("glacien_last_reading_timestamp_seconds", "seconds",
           "When the last reading of the unit was decided on, in seconds since 1970 (UTC).");
  // The cast truncates the timestamp to whole seconds.
  if (r.readingTime)
    m.Sample({}, std::chrono::duration_cast<std::chrono::seconds>(r.readingTime->time_since_epoch())
                     .count());

  Info(m);
  return m.Finish();
}

std::string StatusMetricsDown() {
  MetricsText m;
  // Down means up at 0 and the info line only, with no sensor or fan families.
  Up(m, false);
  Info(m);
  return m.Finish();
}

}  // namespace glacien::unitpanel
