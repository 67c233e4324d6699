#pragma once

#include <cstddef>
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
  // The whole file; nothing when it is missing. Only for files known to be small: a log may be
  // as big as a user lets it grow.
  virtual std::optional<std::string> Read(const std::filesystem::path& file) = 0;
  // Up to `length` bytes from `offset`, fewer at the end of the file; empty when it is missing.
  virtual std::string ReadAt(const std::filesystem::path& file, uint64_t offset, size_t length) = 0;
  // Replaces the file with `head` followed by its own bytes from `from` on, copied in small
  // pieces through a temporary file that is flushed and then renamed over it: a crash or a
  // failing write leaves the old or the new file whole. A missing file stays missing.
  virtual void ReplaceWithTail(const std::filesystem::path& file, std::string_view head,
                               uint64_t from) = 0;
  // The size in bytes; nothing when the file is missing.
  virtual std::optional<uint64_t> Size(const std::filesystem::path& file) = 0;
};

}  // namespace glacien::unitpanel
