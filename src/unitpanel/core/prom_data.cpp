/*
 * Builds the log's header titles and one record's values column by column: twelve fixed columns,
 * then five per sensor, then the status. LogTitles and LogValues must keep the same column order,
 * since title n heads value n. The status column comes last and has no title, which is why there
 * are 38 values against 37 titles. LogValues passes every value through OneColumn so that no text
 * can split a column or a record.
 */
#include "unitpanel/core/prom_data.h"

#include "unitpanel/core/texts.h"

namespace glacien::unitpanel {

namespace {

// A TAB or a line break inside a text (a sensor name typed with one) would start a new column or
// record, so every control character stands as a space.
std::string OneColumn(std::string text) {
  for (char& c : text) {
    // The cast matters where char is signed: a byte such as 0xB2 would otherwise be negative and
    // compare below 0x20. Bytes from 0x80 up are kept.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  return text;
}

}  // namespace

std::array<std::string, kLogTitleCount> LogTitles() {
  std::array<std::string, kLogTitleCount> titles{
      "Timestamp",        "Cpu speed",      "Cpu load",       "Rear fan",
      "Front fan",        "Display line 1", "Display line 2", "Display interval",
      "Warning handling", "Boot temp",      "Heater effect",  "Operation hours"};
  // The fixed titles fill columns 0 to 11, so the sensor blocks start at 12. Sensor k takes 12 + 5
  // * (k - 1) onward; for example, sensor 5 takes columns 32 to 36, the last title.
  size_t column = 12;
  for (int k = 1; k <= kSensorCount; ++k) {
    const std::string label = "Sensor " + std::to_string(k);
    // The empty first entry makes the block's first title the bare label; the other four are
    // appended directly to it.
    for (const char* title :
         {"", "Sensor temp", "Sensor alarm value", "Sensor shutdown value", "Higher/Lower"}) {
      titles[column++] = label + title;
    }
  }
  return titles;
}

std::array<std::string, kLogValueCount> LogValues(const PromData& record,
                                                  const TimestampText& timestampText) {
  using std::to_string;
  // Without readings the fan columns stay empty rather than repeating an older RPM.
  const auto fan = [&](int32_t rpm) { return record.hasReadings ? to_string(rpm) : std::string(); };
  std::array<std::string, kLogValueCount> values{timestampText(record.timestamp),
                                                 to_string(record.cpuSpeed),
                                                 to_string(record.cpuLoad),
                                                 fan(record.rearFan),
                                                 fan(record.frontFan),
                                                 record.displayLine1,
                                                 record.displayLine2,
                                                 to_string(record.displayInterval),
                                                 record.warningHandling,
                                                 to_string(record.bootTemperature),
                                                 to_string(record.heaterEffect),
                                                 to_string(record.operationHours)};
  size_t column = 12;
  for (const SensorData& sensor : record.sensors) {
    // A sensor the unit does not read is recorded as such; its location waits for its return.
    values[column++] =
        PresenceOf(sensor) == Presence::kNotFitted ? std::string(text::kNotAvailable) : sensor.name;
    // Without readings every temperature is written as kNotFittedReading, whatever the sensor last
    // held.
    values[column++] = to_string(record.hasReadings ? sensor.temperature : kNotFittedReading);
    values[column++] = to_string(sensor.warningLimit);
    values[column++] = to_string(sensor.shutDownLimit);
    values[column++] = sensor.higher ? "1" : "0";
  }
  // After the loop, column is 12 + 25 = 37, the untitled status column.
  values[column] = record.status;
  // This runs last, so it also covers the timestamp text and the sensor names.
  for (std::string& value : values) value = OneColumn(std::move(value));
  return values;
}

}  // namespace glacien::unitpanel
