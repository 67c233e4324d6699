#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace glacien::unitpanel {

// The disk under the two logs. Every operation is durable when it returns, never follows a
// symbolic link, and refuses a path that holds anything but a regular file. Failures throw
// std::runtime_error naming the file and what to do.
class LogFiles {
 public:
  virtual ~LogFiles() = default;
  // Adds `line` (with its line end) at the end of the file in one piece, so that the time it
  // takes does not grow with the file. A missing file (and folder) is created holding `head`
  // and then `line`. An unfinished last line left by a crash is dropped first, so that the new
  // line never continues it. A write that fails leaves the file as it was.
  virtual void Append(const std::filesystem::path& file, std::string_view head,
                      std::string_view line) = 0;
  // Drops an unfinished last line; a file left without any whole line is removed, so that the
  // next record begins a new table.
  virtual void DropTornEnd(const std::filesystem::path& file) = 0;
  // The whole file; nothing when it is missing.
  virtual std::optional<std::string> Read(const std::filesystem::path& file) = 0;
  // Replaces the whole file; a crash leaves the old or the new file whole.
  virtual void Replace(const std::filesystem::path& file, std::string_view text) = 0;
  // The size in bytes; nothing when the file is missing.
  virtual std::optional<uint64_t> Size(const std::filesystem::path& file) = 0;
};

}  // namespace glacien::unitpanel
