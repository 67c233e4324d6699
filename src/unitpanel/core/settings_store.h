#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace glacien::unitpanel {

// The one key that holds the control centre's configuration.
inline constexpr const char* kSettingsKey = "software\\norvane\\kaltrix controler";

// A failed read or write; the message is the store's own ("Invalid data type for 'X'",
// "Failed to set data for 'X'") and is shown after "Error: ".
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The store's own descriptions, as the registry accessor words them; every store uses these.
inline std::string InvalidDataTypeText(const std::string& name) {
  return "Invalid data type for '" + name + "'";
}
inline std::string FailedToGetDataText(const std::string& name) {
  return "Failed to get data for '" + name + "'";
}
inline std::string FailedToSetDataText(const std::string& name) {
  return "Failed to set data for '" + name + "'";
}
inline std::string FailedToDeleteKeyText() {
  return std::string("Failed to delete the key '") + kSettingsKey + "'";
}

// One typed key of named values: integer (32-bit), boolean, string, date-time (an 8-byte
// double in the day-count format of the logs' dates). Integers and booleans share one type (a
// DWORD), so a boolean reads as an integer 0 or 1 and any non-zero integer reads as true.
// Reading a missing value ("Failed to get data ...") or a value of another type ("Invalid data
// type ...") throws SettingsError. A failed write throws SettingsError whose message starts with
// "Failed to set data ..."; a store may add what went wrong after it.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual bool ValueExists(const std::string& name) = 0;
  virtual int32_t ReadInteger(const std::string& name) = 0;
  virtual bool ReadBool(const std::string& name) = 0;
  virtual std::string ReadString(const std::string& name) = 0;
  virtual double ReadDateTime(const std::string& name) = 0;
  virtual void WriteInteger(const std::string& name, int32_t value) = 0;
  virtual void WriteBool(const std::string& name, bool value) = 0;
  virtual void WriteString(const std::string& name, const std::string& value) = 0;
  virtual void WriteDateTime(const std::string& name, double value) = 0;
  // Removes the whole key with every value; a key that does not exist is not an error.
  virtual void DeleteKey() = 0;
};

}  // namespace glacien::unitpanel
