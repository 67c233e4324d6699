#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "unitpanel/core/memory_settings_store.h"
#include "unitpanel/core/settings_store.h"

namespace glacien::testing {

// One store under the shared contract, with a way to make its writes fail.
struct ContractStore {
  std::unique_ptr<unitpanel::SettingsStore> store;
  std::function<void()> breakWrites;
  std::shared_ptr<void> keepAlive;  // e.g. the folder of a file store
};

// Makes a store whose key holds `seed`, or no key at all.
struct StoreMaker {
  std::string name;
  std::function<ContractStore(const std::optional<unitpanel::StoredValues>& seed)> make;
};

// Every store of the settings port runs these cases; a test executable instantiates them with
// INSTANTIATE_TEST_SUITE_P(..., SettingsStoreContract, ::testing::Values(maker), ...Name).
class SettingsStoreContract : public ::testing::TestWithParam<StoreMaker> {
 protected:
  ContractStore Make(const std::optional<unitpanel::StoredValues>& seed = std::nullopt) {
    return GetParam().make(seed);
  }
};

// Keeps the test names readable instead of a dump of the maker's bytes.
inline void PrintTo(const StoreMaker& maker, std::ostream* out) {
  *out << maker.name;
}

inline std::string StoreMakerName(const ::testing::TestParamInfo<StoreMaker>& info) {
  return info.param.name;
}

}  // namespace glacien::testing
