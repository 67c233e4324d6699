#include "platform/linux/xdg_autostart.h"

#include <stdexcept>
#include <system_error>

#include "platform/linux/atomic_file.h"

namespace glacien::platform {

namespace {

// One argument of an Exec line: quoted, with the characters the desktop entry rules reserve
// inside quotes escaped, then escaped once more as a string value. A "%" is doubled, so that no
// field code is read into a file name.
std::string ExecArgument(const std::string& word) {
  std::string quoted = "\"";
  for (char c : word) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

}  // namespace

std::filesystem::path AutostartFile(const XdgFolders& folders) {
  return folders.configHome / "autostart" / "glacien-unitpanel.desktop";
}

std::string XdgAutostart::EntryFor(const std::string& program, const std::string& argument) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Glacien Control Centre\n"
         "Comment=Watch the Glacien CPU cooling unit and protect the PC from login on\n"
         "Exec=" +
         ExecArgument(program) + " " + ExecArgument(argument) +
         "\n"
         "Icon=glacien\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool XdgAutostart::Enabled() const {
  std::error_code ignored;
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(file_, ignored));
}

void XdgAutostart::Enable(const std::string& program, const std::string& argument) {
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  if (error)
    throw std::runtime_error("cannot create the folder " + file_.parent_path().string() + ": " +
                             error.message());
  ReplaceFileAtomically(file_, EntryFor(program, argument));
}

void XdgAutostart::Disable() {
  std::error_code error;
  std::filesystem::remove(file_, error);
  if (error) throw std::runtime_error("cannot remove " + file_.string() + ": " + error.message());
}

}  // namespace glacien::platform
