#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "unitpanel/core/settings_store.h"

namespace glacien::unitpanel {

// One value as the registry keeps it. A value of a kind this program never writes (met in a
// hand-edited file) is kept as its raw text, so that rewriting the key does not lose it.
struct StoredValue {
  enum class Kind { kDword, kString, kBinary, kOther };
  Kind kind = Kind::kString;
  uint32_t dword = 0;
  std::string text;  // kString: the string; kOther: everything after the '='
  std::vector<uint8_t> bytes;

  static StoredValue Dword(uint32_t value);
  static StoredValue String(std::string value);
  static StoredValue Binary(std::vector<uint8_t> value);
  static StoredValue Other(std::string raw);
  bool operator==(const StoredValue&) const = default;
};

using StoredValues = std::map<std::string, StoredValue>;

// The settings key held in memory: the store of tests and of the simulated machine, and the
// typed rules every store shares (the file store reads and changes its file through one).
class MemorySettingsStore final : public SettingsStore {
 public:
  MemorySettingsStore() = default;
  // A key that exists and holds these values.
  explicit MemorySettingsStore(StoredValues values);

  bool ValueExists(const std::string& name) override;
  int32_t ReadInteger(const std::string& name) override;
  bool ReadBool(const std::string& name) override;
  std::string ReadString(const std::string& name) override;
  double ReadDateTime(const std::string& name) override;
  void WriteInteger(const std::string& name, int32_t value) override;
  void WriteBool(const std::string& name, bool value) override;
  void WriteString(const std::string& name, const std::string& value) override;
  void WriteDateTime(const std::string& name, double value) override;
  void DeleteKey() override;

  bool KeyExists() const { return key_.has_value(); }
  // Empty when the key does not exist.
  StoredValues Values() const { return key_.value_or(StoredValues{}); }
  // Makes every later write and delete fail, as a store without write access does.
  void SetWritesFail(bool fail) { writesFail_ = fail; }

 private:
  const StoredValue& Find(const std::string& name) const;
  void Put(const std::string& name, StoredValue value);

  std::optional<StoredValues> key_;
  bool writesFail_ = false;
};

}  // namespace glacien::unitpanel
