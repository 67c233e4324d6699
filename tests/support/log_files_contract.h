#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "unitpanel/core/log_files.h"

namespace glacien::testing {

// One adapter of the log-file port under the shared contract, with what the platform offers
// to provoke the faults the contract speaks of.
struct LogFilesMaker {
  std::string name;
  std::function<std::unique_ptr<unitpanel::LogFiles>()> make;
  // Makes `link` a symbolic link to `target`; false where this machine cannot (a Windows
  // account without the privilege, Wine).
  std::function<bool(const std::filesystem::path& link, const std::filesystem::path& target)>
      makeLink;
  // While the returned object lives, a write that takes `log` more than a few bytes past its
  // present size fails: a full disk in small. Nothing where the platform offers no such way.
  std::function<std::shared_ptr<void>(const std::filesystem::path& log)> jamGrowth;
};

// Every adapter of the log-file port runs these cases; a test executable instantiates them with
// INSTANTIATE_TEST_SUITE_P(..., LogFilesContract, ::testing::Values(maker), LogFilesMakerName).
class LogFilesContract : public ::testing::TestWithParam<LogFilesMaker> {};

inline void PrintTo(const LogFilesMaker& maker, std::ostream* out) {
  *out << maker.name;
}

inline std::string LogFilesMakerName(const ::testing::TestParamInfo<LogFilesMaker>& info) {
  return info.param.name;
}

}  // namespace glacien::testing
