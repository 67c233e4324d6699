#pragma once

#include <filesystem>
#include <string>

#include "platform/linux/xdg_paths.h"

namespace glacien::platform {

// <config>/autostart/glacien-unitpanel.desktop: the desktop starts what it finds there at login.
std::filesystem::path AutostartFile(const XdgFolders& folders);

// The control centre's XDG autostart entry.
class XdgAutostart {
 public:
  explicit XdgAutostart(std::filesystem::path file) : file_(std::move(file)) {}
  bool Enabled() const;
  // Writes the entry that runs `program` (an absolute path) with `argument`, whole or not at
  // all; throws std::runtime_error naming the file and the reason.
  void Enable(const std::string& program, const std::string& argument);
  // Removes the entry; one that is not there is no failure.
  void Disable();
  // The entry's text.
  static std::string EntryFor(const std::string& program, const std::string& argument);

 private:
  std::filesystem::path file_;
};

}  // namespace glacien::platform
