/*
 * Keeps settings as typed values in a map, so core tests can run without a real store. A read of a
 * missing name or of a value held as another type throws the store's error text, and while
 * `failWrites` is set every write throws before anything changes. Each successful write adds one
 * to that name's count in `writes`, and `DeleteKey` empties the map and counts itself in
 * `deletes`, so a test can check what was written and how often.
 */
#pragma once

#include <map>
#include <string>
#include <variant>

#include "unitpanel/core/settings_store.h"

namespace glacien::testing {

// Typed values in memory, with the store's error texts; `failWrites` makes every write fail.
class FakeSettingsStore final : public unitpanel::SettingsStore {
 public:
  // Wrapped so that a date-time is an alternative of its own in the variant, and only ReadDateTime
  // accepts it.
  struct DateTime {
    double value;
  };
  using Value = std::variant<int32_t, bool, std::string, DateTime>;

  bool ValueExists(const std::string& name) override { return values.count(name) != 0; }
  int32_t ReadInteger(const std::string& name) override { return Read<int32_t>(name); }
  // Unlike the other reads, this one accepts an int32_t as well: a stored 2 reads true and a
  // stored 0 reads false, while a stored bool is returned as it is.
  bool ReadBool(const std::string& name) override {
    // Booleans are integers on disk: any integer reads as a boolean.
    auto it = values.find(name);
    if (it != values.end() && std::holds_alternative<int32_t>(it->second))
      return std::get<int32_t>(it->second) != 0;
    return Read<bool>(name);
  }
  std::string ReadString(const std::string& name) override { return Read<std::string>(name); }
  double ReadDateTime(const std::string& name) override { return Read<DateTime>(name).value; }
  void WriteInteger(const std::string& name, int32_t v) override { Write(name, v); }
  void WriteBool(const std::string& name, bool v) override { Write(name, v); }
  void WriteString(const std::string& name, const std::string& v) override { Write(name, v); }
  void WriteDateTime(const std::string& name, double v) override { Write(name, DateTime{v}); }
  void DeleteKey() override {
    values.clear();
    ++deletes;
  }

  std::map<std::string, Value> values;
  std::map<std::string, int> writes;
  int deletes = 0;
  bool failWrites = false;

 private:
  template <typename T>
  T Read(const std::string& name) {
    auto it = values.find(name);
    // A missing name and a value of another alternative both throw the same invalid-type text.
    if (it == values.end() || !std::holds_alternative<T>(it->second))
      throw unitpanel::SettingsError("Invalid data type for '" + name + "'");
    return std::get<T>(it->second);
  }
  void Write(const std::string& name, Value v) {
    // The throw comes before the assignment, so a failed write leaves the old value and its count
    // as they were.
    if (failWrites) throw unitpanel::SettingsError("Failed to set data for '" + name + "'");
    values[name] = std::move(v);
    ++writes[name];
  }
};

}  // namespace glacien::testing
