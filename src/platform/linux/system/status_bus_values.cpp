/*
 * Turns the control centre's state into the values of its bus interface. A snapshot is taken with
 * MakeStatusSnapshot. StatusProperties flattens its report into named values, and
 * ChangedProperties keeps only those that differ between two such lists. StatusSignals compares
 * two snapshots for the condition and count-down events.
 */
#include "platform/linux/system/status_bus_values.h"

#include <chrono>

#include "common/text_encoding.h"
#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/json_writer.h"

namespace glacien::platform {

namespace {

using unitpanel::ConditionName;

// A missing optional number goes on the bus as -1, the interface's value for "not known".
int32_t OrMinusOne(const std::optional<int32_t>& value) {
  return value ? *value : -1;
}

std::vector<SensorFields> Sensors(const unitpanel::StatusReport& report) {
  std::vector<SensorFields> sensors;
  for (const unitpanel::StatusReport::Sensor& s : report.sensors) {
    // Each sensor is a list of named fields in a fixed order. temperature_c is left out when the
    // temperature is unknown, so its absence, rather than a number, says so.
    SensorFields fields{{"number", int32_t{s.number}},
                        {"location", Utf8FromStored(s.location)},
                        {"present", s.present}};
    if (s.temperatureC) fields.emplace_back("temperature_c", *s.temperatureC);
    fields.emplace_back("direction", std::string(s.higher ? "higher" : "lower"));
    fields.emplace_back("warning_limit_c", s.warningLimitC);
    fields.emplace_back("shutdown_limit_c", s.shutdownLimitC);
    fields.emplace_back("condition", std::string(ConditionName(s.condition)));
    sensors.push_back(std::move(fields));
  }
  return sensors;
}

}  // namespace

StatusSnapshot MakeStatusSnapshot(const unitpanel::ControlCentre& centre) {
  // The mask starts at zero, and bit i is set for each cancelled source i. With sources 0 and 2
  // cancelled it is 0b101, that is 5.
  StatusSnapshot snapshot{unitpanel::MakeStatusReport(centre), 0};
  const auto& sources = centre.protection().sources;
  for (size_t i = 0; i < sources.size(); ++i)
    if (sources[i].cancelled) snapshot.cancelledSources |= 1u << i;
  return snapshot;
}

BusProperties StatusProperties(const unitpanel::StatusReport& r) {
  // Seconds from the reading clock's epoch, or -1 when there has been no reading yet.
  const int64_t lastReading =
      r.readingTime
          ? std::chrono::duration_cast<std::chrono::seconds>(r.readingTime->time_since_epoch())
                .count()
          : -1;
  return {
      {"Connection", std::string(unitpanel::ConnectionName(r))},
      {"Condition", std::string(ConditionName(r.condition))},
      {"LastReading", lastReading},
      {"StatusCode", r.statusCode ? int32_t{*r.statusCode} : -1},
      {"State", Utf8FromStored(r.state)},
      {"UnitCondition", std::string(ConditionName(r.unitCondition))},
      {"CountdownSeconds", r.countdownSeconds ? int32_t{*r.countdownSeconds} : -1},
      {"Cancelled", r.cancelled},
      {"Sensors", Sensors(r)},
      {"FrontFanRpm", OrMinusOne(r.frontRpm)},
      {"RearFanRpm", OrMinusOne(r.rearRpm)},
      {"CpuMhz", OrMinusOne(r.cpuMhz)},
      {"CpuLoad", OrMinusOne(r.cpuLoad)},
  };
}

BusProperties ChangedProperties(const BusProperties& before, const BusProperties& now) {
  BusProperties changed;
  // A property of `now` with no namesake in `before` counts as changed, while one found only in
  // `before` is not reported. With duplicate names, the last match in `before` decides.
  for (const BusProperty& p : now) {
    bool same = false;
    for (const BusProperty& old : before)
      if (old.name == p.name) same = old.value == p.value;
    if (!same) changed.push_back(p);
  }
  return changed;
}

std::vector<BusSignal> StatusSignals(const StatusSnapshot& before, const StatusSnapshot& now) {
  std::vector<BusSignal> signals;
  const unitpanel::StatusReport& was = before.report;
  const unitpanel::StatusReport& is = now.report;
  if (was.condition != is.condition)
    signals.push_back(
        {"ConditionChanged",
         {std::string(ConditionName(is.condition)), std::string(ConditionName(was.condition))}});
  // The count-down has to go from absent to present, or back, to give a signal; one whose seconds
  // merely change gives none.
  if (!was.countdownSeconds && is.countdownSeconds)
    signals.push_back({"CountdownStarted", {int32_t{*is.countdownSeconds}}});
  if (was.countdownSeconds && !is.countdownSeconds) {
    // A cancel marks the sources it stopped; a recovery marks none.
    const bool cancelled = (now.cancelledSources & ~before.cancelledSources) != 0;
    signals.push_back({cancelled ? "CountdownCancelled" : "CountdownEnded", {}});
  }
  return signals;
}

}  // namespace glacien::platform
