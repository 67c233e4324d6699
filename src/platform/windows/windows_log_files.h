#pragma once

#include "unitpanel/core/log_files.h"

namespace glacien::platform {

// The logs on a Windows file system, by their wide names: appends through a handle opened for
// FILE_APPEND_DATA only, flushed with FlushFileBuffers; replacements through a temporary file
// created exclusively in the same folder and moved over the log with MoveFileExW. Links and
// other reparse points, folders and devices are refused, never followed.
class WindowsLogFiles final : public unitpanel::LogFiles {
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
