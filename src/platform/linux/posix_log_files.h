#pragma once

#include "unitpanel/core/log_files.h"

namespace glacien::platform {

// The logs on a POSIX file system: appends with O_APPEND and fsync, opened with O_NOFOLLOW;
// replacements through ReplaceFileAtomicallyBy (mkstemp in the same folder, then rename).
class PosixLogFiles final : public unitpanel::LogFiles {
 public:
  void Append(const std::filesystem::path& file, std::string_view head,
              std::string_view line) override;
  void DropTornEnd(const std::filesystem::path& file) override;
  std::optional<std::string> Read(const std::filesystem::path& file) override;
  std::string ReadAt(const std::filesystem::path& file, uint64_t offset, size_t length) override;
  void ReplaceWithTail(const std::filesystem::path& file, std::string_view head,
                       uint64_t from) override;
  std::optional<uint64_t> Size(const std::filesystem::path& file) override;
};

}  // namespace glacien::platform
