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

// One typed key of named values: integer (32-bit), boolean, string, date-time (an 8-byte
// double in the day-count format of the logs' dates). Reading a missing value, or a value of
// another type, throws SettingsError. A failed write throws SettingsError.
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
