/*
 * Finds a shipped file for the Qt program, trying the same folders in the same order as the
 * headless one.
 */
#include "unitpanel/ui/data_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace glacien::unitpanel::ui {

QString DataFile(const QString& name) {
  QStringList folders;
  const QString overridden = qEnvironmentVariable("GLACIEN_DATA_DIR");
  if (!overridden.isEmpty()) folders << overridden;
  // Always added, so folders is never empty when constLast runs below.
  folders << QCoreApplication::applicationDirPath() + "/../share/glacien";
#ifdef GLACIEN_SOURCE_PACKAGING_DIR
  folders << QStringLiteral(GLACIEN_SOURCE_PACKAGING_DIR);
#endif
  for (const QString& folder : folders) {
    const QString path = QDir(folder).filePath(name);
    if (QFileInfo::exists(path)) return QDir::cleanPath(path);
  }
  // When nothing exists, the result is the path in the last folder, not cleaned.
  return QDir(folders.constLast()).filePath(name);
}

}  // namespace glacien::unitpanel::ui
