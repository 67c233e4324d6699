#pragma once

#include <filesystem>
#include <string>

namespace glacien {

// The programs hold file names as UTF-8. On Windows a path made from a plain string would take
// it in the ANSI code page, which cannot hold every name.
inline std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace glacien
