/*
 * Keeps the settings as a reg-format text file and reads and parses it again on every call. Reads
 * go through Load, which turns the text into a MemorySettingsStore and answers from it. Writes go
 * through Change, which applies one write to an in-memory copy of the current file and replaces
 * the file only when the values changed or the old text did not parse. Every failure, whether from
 * I/O, the folder check or parsing, is rethrown as a SettingsError that names the file or the
 * value.
 */
#include "platform/linux/file_settings_store.h"

#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "platform/linux/reg_file.h"

namespace glacien::platform {

using unitpanel::MemorySettingsStore;
using unitpanel::SettingsError;

FileSettingsStore::FileSettingsStore(std::filesystem::path file, RenameFunction rename)
    : file_(std::move(file)), rename_(std::move(rename)) {
  CleanStrayTemporaries(file_);
}

// Two separate try blocks keep the messages apart: I/O and folder failures give a generic message,
// while a parse failure names the file and the line and suggests a remedy.
MemorySettingsStore FileSettingsStore::Load() const {
  std::optional<std::string> text;
  try {
    RefuseForeignFolder(file_.parent_path());
    text = ReadWholeFile(file_);
  } catch (const std::exception& e) {
    throw SettingsError(std::string("The settings cannot be read: ") + e.what());
  }
  // An empty result from the read means there is no file, which gives an empty store rather than
  // an error.
  if (!text) return MemorySettingsStore();
  try {
    return MemorySettingsStore(ReadRegFile(*text));
  } catch (const RegFileError& e) {
    throw SettingsError("The settings file " + file_.string() + " is damaged at " + e.what() +
                        ". Correct that line, or delete the file to start from the defaults.");
  }
}

// Picks the first name not taken. If "unitpanel.reg.unreadable" exists, it tries
// "unitpanel.reg.unreadable-2", then "-3", and so on. symlink_status makes a dangling symlink
// count as taken too.
std::filesystem::path FileSettingsStore::FreeCopyName() const {
  std::error_code ec;
  std::filesystem::path copy = file_.string() + ".unreadable";
  for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(copy, ec)); ++n) {
    copy = file_.string() + ".unreadable-" + std::to_string(n);
  }
  return copy;
}

template <typename Write>
void FileSettingsStore::Change(const std::string& name, Write write) {
  try {
    RefuseForeignFolder(file_.parent_path());
    const std::optional<std::string> old = ReadWholeFile(file_);
    MemorySettingsStore key;
    bool keepCopy = false;
    // A text that fails to parse leaves `key` empty, so the write starts a new key holding only
    // the written value.
    if (old) {
      try {
        key = MemorySettingsStore(ReadRegFile(*old));
      } catch (const RegFileError&) {
        keepCopy = true;
      }
    }
    // This snapshot lets the shortcut below skip a write that changes nothing. The shortcut
    // applies only to an existing file that parsed; a missing or damaged file is always rewritten.
    const unitpanel::StoredValues before = key.Values();
    write(key);
    // The display tick writes its two texts every few seconds: same values, same file.
    if (old && !keepCopy && key.Values() == before) return;
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path());
    // The damaged text is saved under a free name before the new file takes its place, so nothing
    // the user wrote is lost.
    if (keepCopy) ReplaceFileAtomically(FreeCopyName(), *old, rename_);
    const unitpanel::StoredValues values = key.Values();
    // The check parses the exact text handed over and compares it with the values. A parse error
    // counts as a mismatch.
    ReplaceFileAtomically(file_, WriteRegFile(values), rename_, [&](std::string_view written) {
      bool same = false;
      try {
        same = ReadRegFile(written) == values;
      } catch (const RegFileError&) {
      }
      if (!same)
        throw std::runtime_error("the new settings file would not read back as written; " +
                                 file_.string() + " is left as it was");
    });
  } catch (const std::exception& e) {
    throw SettingsError(unitpanel::FailedToSetDataText(name) + ": " + e.what());
  }
}

// Each read loads the whole file. A ValueExists followed by a Read is therefore two loads and can
// see two different files if the file is edited in between.
bool FileSettingsStore::ValueExists(const std::string& name) {
  return Load().ValueExists(name);
}

int32_t FileSettingsStore::ReadInteger(const std::string& name) {
  return Load().ReadInteger(name);
}

bool FileSettingsStore::ReadBool(const std::string& name) {
  return Load().ReadBool(name);
}

std::string FileSettingsStore::ReadString(const std::string& name) {
  return Load().ReadString(name);
}

double FileSettingsStore::ReadDateTime(const std::string& name) {
  return Load().ReadDateTime(name);
}

void FileSettingsStore::WriteInteger(const std::string& name, int32_t value) {
  Change(name, [&](MemorySettingsStore& key) { key.WriteInteger(name, value); });
}

void FileSettingsStore::WriteBool(const std::string& name, bool value) {
  Change(name, [&](MemorySettingsStore& key) { key.WriteBool(name, value); });
}

void FileSettingsStore::WriteString(const std::string& name, const std::string& value) {
  Change(name, [&](MemorySettingsStore& key) { key.WriteString(name, value); });
}

void FileSettingsStore::WriteDateTime(const std::string& name, double value) {
  Change(name, [&](MemorySettingsStore& key) { key.WriteDateTime(name, value); });
}

// Removing a missing file sets no error code, so deleting a key that has no file succeeds.
void FileSettingsStore::DeleteKey() {
  std::error_code ec;
  std::filesystem::remove(file_, ec);
  if (ec) {
    throw SettingsError(unitpanel::FailedToDeleteKeyText() + ": " + file_.string() + ": " +
                        ec.message());
  }
}

}  // namespace glacien::platform
