#pragma once

#include "unitpanel/core/log_files.h"

namespace glacien::platform {

// The logs on a POSIX file system: appends with O_APPEND and fsync, opened with O_NOFOLLOW;
// replacements through ReplaceFileAtomically (mkstemp in the same folder, then rename).
class PosixLogFiles final : public unitpanel::LogFiles {
 public:
  void Append(const std::filesystem::path& file, std::string_view head,
              std::string_view line) override;
  void DropTornEnd(const std::filesystem::path& file) override;
  std::optional<std::string> Read(const std::filesystem::path& file) override;
  void Replace(const std::filesystem::path& file, std::string_view text) override;
  std::optional<uint64_t> Size(const std::filesystem::path& file) override;
};

}  // namespace glacien::platform
