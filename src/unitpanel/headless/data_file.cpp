/*
 * Finds a shipped file by trying candidate folders in order and returning the first path that
 * exists.
 */
#include "unitpanel/headless/data_file.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace glacien::unitpanel::headless {

std::string DataFile(const std::string& name) {
  namespace fs = std::filesystem;
  std::vector<fs::path> folders;
  if (const char* overridden = std::getenv("GLACIEN_DATA_DIR"); overridden && *overridden)
    folders.emplace_back(overridden);
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (!error) folders.push_back(program.parent_path() / ".." / "share" / "glacien");
#ifdef GLACIEN_SOURCE_PACKAGING_DIR
  folders.emplace_back(GLACIEN_SOURCE_PACKAGING_DIR);
#endif
  for (const fs::path& folder : folders) {
    const fs::path path = folder / name;
    // For a program in /usr/bin this returns /usr/share/glacien/Alarm.wav, with the .. removed.
    if (fs::exists(path, error)) return path.lexically_normal().string();
  }
  // When nothing exists, the result is the path in the last folder, not normalized; with no
  // folders, it is the bare name.
  return folders.empty() ? name : (folders.back() / name).string();
}

}  // namespace glacien::unitpanel::headless
