#pragma once

#include <filesystem>

#include "platform/linux/atomic_file.h"
#include "unitpanel/core/memory_settings_store.h"
#include "unitpanel/core/settings_store.h"

namespace glacien::platform {

// The settings key as a text file (format in reg_file.h), by default
// $XDG_CONFIG_HOME/glacien/unitpanel.reg (see xdg_paths.h). No key means no file.
//
// Every call reads the file afresh, so an edit by hand is seen at once and nothing is cached.
// Every write replaces the file atomically and creates the folder when missing. A file that
// cannot be parsed makes reads fail with its name and line; a write then first keeps a copy of
// it ("unitpanel.reg.unreadable", or "-2", "-3" ... when that exists) and starts a new key with
// the written value. A file that cannot be read at all is never replaced, and neither is a
// symlink or anything else that is not a regular file: those are refused with a message.
// A write is read back and parsed before it replaces the old file. Construction removes the
// temporary files that writers killed in the middle of a write left behind.
class FileSettingsStore final : public unitpanel::SettingsStore {
 public:
  explicit FileSettingsStore(std::filesystem::path file, RenameFunction rename = {});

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

  const std::filesystem::path& file() const { return file_; }

 private:
  unitpanel::MemorySettingsStore Load() const;
  template <typename Write>
  void Change(const std::string& name, Write write);
  std::filesystem::path FreeCopyName() const;

  std::filesystem::path file_;
  RenameFunction rename_;
};

}  // namespace glacien::platform
