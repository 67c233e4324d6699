#pragma once

#include <string>

namespace glacien::unitpanel::headless {

// Where the program's shipped files are (the alarm sound): beside an installed program in
// ../share/glacien, or in the source tree's packaging folder for a build that was not installed.
// GLACIEN_DATA_DIR overrides both. The same places as the window's.
std::string DataFile(const std::string& name);

}  // namespace glacien::unitpanel::headless
