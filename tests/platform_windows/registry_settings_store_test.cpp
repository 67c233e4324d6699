/*
 * Runs the shared settings-store contract against RegistrySettingsStore, each store on its own key
 * under HKEY_CURRENT_USER. The maker seeds the key by writing the values directly with the Win32
 * registry calls. It then hands the contract the store, a callback that denies writes on the key,
 * and the TestKey whose destructor removes the test tree. Values of kind kOther arrive as export
 * text and are parsed back into a registry type and raw bytes.
 */
#include "platform/windows/registry_settings_store.h"

#include <aclapi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/windows/wide_text.h"
#include "support/settings_store_contract.h"

namespace glacien::platform {
namespace {

using glacien::testing::ContractStore;
using glacien::testing::SettingsStoreContract;
using glacien::testing::StoreMaker;
using unitpanel::StoredValue;
using unitpanel::StoredValues;

// Each store gets a key of its own under the current user, removed when the store goes.
struct TestKey {
  std::wstring path;
  TestKey() {
    // The counter is static, so each TestKey in this process gets a fresh number, and the process
    // id keeps paths apart between test processes: process 1234's third key sits under "1234-2".
    static std::atomic<int> next{0};
    path = L"Software\\Glacien tests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(next++) + L"\\kaltrix controler";
  }
  // Deletes the whole "Software\\Glacien tests" tree, not just this key's path, so everything left
  // beneath it goes as well.
  ~TestKey() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Glacien tests"); }
};

// The raw bytes of a "hex(N):aa,bb" value as a registry export writes it.
std::pair<DWORD, std::vector<BYTE>> ParseOther(const std::string& raw) {
  // Example: "hex(b):41,00" gives open 3 and close 5, so the type is hex "b", 11. The bytes are
  // read from index 7 in steps of three: 0x41 at 7, 0x00 at 10, and 13 is past the end of the
  // 12-character text.
  const size_t open = raw.find('('), close = raw.find("):");
  const DWORD type =
      static_cast<DWORD>(std::stoul(raw.substr(open + 1, close - open - 1), nullptr, 16));
  std::vector<BYTE> bytes;
  for (size_t i = close + 2; i + 1 < raw.size() + 1; i += 3)
    bytes.push_back(static_cast<BYTE>(std::stoul(raw.substr(i, 2), nullptr, 16)));
  return {type, bytes};
}

void Seed(const std::wstring& path, const StoredValues& values) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  for (const auto& [name, value] : values) {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    switch (value.kind) {
      case StoredValue::Kind::kDword:
        type = REG_DWORD;
        bytes.resize(4);
        std::memcpy(bytes.data(), &value.dword, 4);
        break;
      case StoredValue::Kind::kString: {
        type = REG_SZ;
        const std::wstring wide = Widen(value.text);
        const auto* data = reinterpret_cast<const BYTE*>(wide.c_str());
        // The size counts the terminating null, as REG_SZ data carries it: "ab" gives three wide
        // characters, six bytes.
        bytes.assign(data, data + (wide.size() + 1) * sizeof(wchar_t));
        break;
      }
      case StoredValue::Kind::kBinary:
        type = REG_BINARY;
        bytes.assign(value.bytes.begin(), value.bytes.end());
        break;
      case StoredValue::Kind::kOther:
        std::tie(type, bytes) = ParseOther(value.text);
        break;
    }
    ASSERT_EQ(RegSetValueExW(key, Widen(name).c_str(), 0, type, bytes.data(),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
  }
  RegCloseKey(key);
}

// A normal user's lot under HKEY_LOCAL_MACHINE: the key may be read but not changed.
void DenyWrites(const std::wstring& path) {
  HKEY key = nullptr;
  // Only READ_CONTROL and WRITE_DAC are asked for, which is all that reading and replacing the
  // DACL need.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, READ_CONTROL | WRITE_DAC, &key),
            ERROR_SUCCESS);
  EXPLICIT_ACCESSW deny{};
  // Denies setting values, creating subkeys and deleting while reads stay allowed; NO_INHERITANCE
  // keeps the entry off the key's subkeys.
  deny.grfAccessPermissions = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE;
  deny.grfAccessMode = DENY_ACCESS;
  deny.grfInheritance = NO_INHERITANCE;
  wchar_t everyone[] = L"EVERYONE";
  deny.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
  deny.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  deny.Trustee.ptstrName = everyone;
  PACL old = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old,
                            nullptr, &descriptor),
            ERROR_SUCCESS);
  PACL updated = nullptr;
  // Merges the deny entry into the key's existing DACL and returns a new ACL, which must be freed
  // with LocalFree.
  ASSERT_EQ(SetEntriesInAclW(1, &deny, old, &updated), ERROR_SUCCESS);
  ASSERT_EQ(SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            updated, nullptr),
            ERROR_SUCCESS);
  LocalFree(updated);
  // old points inside descriptor, so freeing the descriptor releases it too.
  LocalFree(descriptor);
  RegCloseKey(key);
}

INSTANTIATE_TEST_SUITE_P(
    Registry, SettingsStoreContract,
    ::testing::Values(StoreMaker{
        "Registry",
        [](const std::optional<StoredValues>& seed) {
          // Shared so the ContractStore can keep the TestKey alive; the tree is deleted once the
          // last owner drops it.
          auto key = std::make_shared<TestKey>();
          if (seed) Seed(key->path, *seed);
          auto store = std::make_unique<RegistrySettingsStore>(HKEY_CURRENT_USER, key->path);
          const std::wstring path = key->path;
          return ContractStore{std::move(store), [path] { DenyWrites(path); }, key};
        }}),
    glacien::testing::StoreMakerName);

}  // namespace
}  // namespace glacien::platform
