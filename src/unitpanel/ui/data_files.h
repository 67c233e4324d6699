#pragma once

#include <QString>

namespace glacien::unitpanel::ui {

// Where the program's shipped files are (the alarm sound, the help): beside an installed
// program in ../share/glacien, or in the source tree's packaging folder for a build that
// was not installed. GLACIEN_DATA_DIR overrides both.
QString DataFile(const QString& name);

}  // namespace glacien::unitpanel::ui
