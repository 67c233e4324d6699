#pragma once

#include <windows.h>

#include <string>

#include "unitpanel/core/settings_store.h"

namespace glacien::platform {

// Beside the control centre's key, the settings of runs against the simulated unit, which never
// touch the user's.
inline constexpr const char* kSimulateSettingsKey = "software\\norvane\\kaltrix controler simulate";

// The settings key in the Windows registry. Every call opens the key and closes it again, so
// nothing is cached and another program's change is seen at the next read. Integers and
// booleans are DWORDs, strings REG_SZ, date-times an 8-byte REG_BINARY double.
class RegistrySettingsStore final : public unitpanel::SettingsStore {
 public:
  // The control centre's key under the current user: a normal user may write there, which is
  // not true of HKEY_LOCAL_MACHINE.
  RegistrySettingsStore();
  RegistrySettingsStore(HKEY root, std::wstring path);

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

 private:
  struct Raw;
  Raw Read(const std::string& name);
  void Write(const std::string& name, DWORD type, const void* data, DWORD size);

  HKEY root_;
  std::wstring path_;
};

}  // namespace glacien::platform
