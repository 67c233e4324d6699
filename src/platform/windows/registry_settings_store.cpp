/*
 * Keeps the settings on one registry key. Every read and write opens the key through the Key
 * wrapper, does one query or set, and closes it on return or throw. Reads go through Read, which
 * fetches a value's type and bytes, and each typed reader then checks that type and the exact size
 * before copying. Writes go through Write, which creates the key when needed. Every failure
 * surfaces as a SettingsError naming the value.
 */
#include "platform/windows/registry_settings_store.h"

#include <cstring>
#include <vector>

#include "platform/windows/wide_text.h"

namespace glacien::platform {

namespace {

using unitpanel::SettingsError;

// Closes the key whatever happened.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  // Out hands the open or create call the slot to fill; the destructor closes the key only when
  // that slot is non-null.
  HKEY* Out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

// A value's registry type and its bytes as stored, a string's terminator included.
struct RegistrySettingsStore::Raw {
  DWORD type = REG_NONE;
  std::vector<BYTE> bytes;
};

RegistrySettingsStore::RegistrySettingsStore()
    : RegistrySettingsStore(HKEY_CURRENT_USER, Widen(unitpanel::kSettingsKey)) {}

RegistrySettingsStore::RegistrySettingsStore(HKEY root, std::wstring path)
    : root_(root), path_(std::move(path)) {}

RegistrySettingsStore::Raw RegistrySettingsStore::Read(const std::string& name) {
  Key key;
  const std::wstring wideName = Widen(name);
  if (RegOpenKeyExW(root_, path_.c_str(), 0, KEY_QUERY_VALUE, key.Out()) != ERROR_SUCCESS)
    throw SettingsError(unitpanel::FailedToGetDataText(name));
  Raw raw;
  // The first pass has an empty buffer, so the query only reports the size; the next reads into a
  // buffer of that size, e.g. a 10-byte value gives size 10 with no data, the buffer grows to 10,
  // and pass two reads it.
  for (;;) {
    DWORD size = static_cast<DWORD>(raw.bytes.size());
    const LSTATUS rc = RegQueryValueExW(key.get(), wideName.c_str(), nullptr, &raw.type,
                                        raw.bytes.empty() ? nullptr : raw.bytes.data(), &size);
    // Success with an empty buffer and a nonzero size is only the size query; success with size 0
    // is an empty value.
    if (rc == ERROR_SUCCESS && (!raw.bytes.empty() || size == 0)) {
      raw.bytes.resize(size);
      return raw;
    }
    // The value may grow between the two queries; ask again with the new size.
    if (rc != ERROR_MORE_DATA && rc != ERROR_SUCCESS)
      throw SettingsError(unitpanel::FailedToGetDataText(name));
    raw.bytes.resize(size);
  }
}

bool RegistrySettingsStore::ValueExists(const std::string& name) {
  Key key;
  if (RegOpenKeyExW(root_, path_.c_str(), 0, KEY_QUERY_VALUE, key.Out()) != ERROR_SUCCESS)
    return false;
  // Only presence is asked; a missing key, a missing value and any other failure all give false.
  return RegQueryValueExW(key.get(), Widen(name).c_str(), nullptr, nullptr, nullptr, nullptr) ==
         ERROR_SUCCESS;
}

int32_t RegistrySettingsStore::ReadInteger(const std::string& name) {
  const Raw raw = Read(name);
  // A DWORD of the wrong length or any other type is rejected, not truncated or widened.
  if (raw.type != REG_DWORD || raw.bytes.size() != sizeof(DWORD))
    throw SettingsError(unitpanel::InvalidDataTypeText(name));
  int32_t value;
  std::memcpy(&value, raw.bytes.data(), sizeof value);
  return value;
}

bool RegistrySettingsStore::ReadBool(const std::string& name) {
  return ReadInteger(name) != 0;
}

std::string RegistrySettingsStore::ReadString(const std::string& name) {
  const Raw raw = Read(name);
  if (raw.type != REG_SZ && raw.type != REG_EXPAND_SZ)
    throw SettingsError(unitpanel::InvalidDataTypeText(name));
  // An odd trailing byte is dropped by the division.
  std::wstring text(raw.bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), raw.bytes.data(), text.size() * sizeof(wchar_t));
  // The terminator is part of the stored bytes; NULs before it belong to the text.
  if (!text.empty() && text.back() == L'\0') text.pop_back();
  return Narrow(text);
}

double RegistrySettingsStore::ReadDateTime(const std::string& name) {
  const Raw raw = Read(name);
  // Only an 8-byte binary value is taken as the date-time double.
  if (raw.type != REG_BINARY || raw.bytes.size() != sizeof(double))
    throw SettingsError(unitpanel::InvalidDataTypeText(name));
  double value;
  std::memcpy(&value, raw.bytes.data(), sizeof value);
  return value;
}

void RegistrySettingsStore::Write(const std::string& name, DWORD type, const void* data,
                                  DWORD size) {
  Key key;
  // Creating rather than opening lets the first write succeed when the key does not exist yet; an
  // existing key is just opened.
  LSTATUS rc = RegCreateKeyExW(root_, path_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_SET_VALUE, nullptr, key.Out(), nullptr);
  if (rc == ERROR_SUCCESS)
    rc = RegSetValueExW(key.get(), Widen(name).c_str(), 0, type, static_cast<const BYTE*>(data),
                        size);
  if (rc != ERROR_SUCCESS)
    throw SettingsError(unitpanel::FailedToSetDataText(name) + ": " +
                        SystemMessage(static_cast<unsigned long>(rc)));
}

void RegistrySettingsStore::WriteInteger(const std::string& name, int32_t value) {
  Write(name, REG_DWORD, &value, sizeof value);
}

void RegistrySettingsStore::WriteBool(const std::string& name, bool value) {
  WriteInteger(name, value ? 1 : 0);
}

void RegistrySettingsStore::WriteString(const std::string& name, const std::string& value) {
  const std::wstring wide = Widen(value);
  // The size counts the terminating NUL that c_str supplies, so the stored bytes end in it, as
  // Read and ReadString expect.
  Write(name, REG_SZ, wide.c_str(), static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

void RegistrySettingsStore::WriteDateTime(const std::string& name, double value) {
  Write(name, REG_BINARY, &value, sizeof value);
}

void RegistrySettingsStore::DeleteKey() {
  // The key goes with its subkeys; a key already gone counts as deleted.
  const LSTATUS rc = RegDeleteTreeW(root_, path_.c_str());
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
    throw SettingsError(unitpanel::FailedToDeleteKeyText() + ": " +
                        SystemMessage(static_cast<unsigned long>(rc)));
}

}  // namespace glacien::platform
