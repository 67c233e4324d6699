#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace glacien::platform {

// The rename(2) step, replaceable so that tests can make it fail.
using RenameFunction = std::function<int(const char* from, const char* to)>;

// Replaces the file with `data`: written to a temporary file in the same folder, flushed to the
// disk, then renamed over the old one, so that a crash at any moment leaves the whole old or the
// whole new file. Throws std::runtime_error naming the file and the reason; the temporary file
// is removed then.
void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view data,
                           const RenameFunction& rename = RenameFunction());

// The whole file; nothing when it does not exist. Other failures throw std::runtime_error
// naming the file and the reason.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

}  // namespace glacien::platform
