/*
 * Runs the shared settings-store contract suite against the in-memory store. Each store is built
 * empty or from the contract's seed, and comes with a hook that makes its writes fail.
 */
#include "unitpanel/core/memory_settings_store.h"

#include <gtest/gtest.h>

#include "support/settings_store_contract.h"

namespace glacien::unitpanel {
namespace {

using glacien::testing::ContractStore;
using glacien::testing::SettingsStoreContract;
using glacien::testing::StoreMaker;

INSTANTIATE_TEST_SUITE_P(
    Memory, SettingsStoreContract,
    ::testing::Values(StoreMaker{
        "Memory",
        [](const std::optional<StoredValues>& seed) {
          auto store = seed ? std::make_unique<MemorySettingsStore>(*seed)
                            : std::make_unique<MemorySettingsStore>();
          // The pointer is taken before the store moves into ContractStore, so the hook still
          // reaches the store the contract owns.
          MemorySettingsStore* raw = store.get();
          return ContractStore{std::move(store), [raw] { raw->SetWritesFail(true); }, nullptr};
        }}),
    glacien::testing::StoreMakerName);

}  // namespace
}  // namespace glacien::unitpanel
