#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include <string>

#include "unitpanel/core/form_model.h"

namespace glacien::unitpanel::ui {

// The core keeps 8-bit text (the unit's display and the logs are 8-bit); the window shows it
// as Latin-1, which gives the degree sign its place.
inline QString Q(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<int>(s.size()));
}
inline std::string S(const QString& q) {
  return q.toLatin1().toStdString();
}

inline QColor ToQColor(Colour c, const QPalette& palette) {
  if (c == colour::kWindow) return palette.color(QPalette::Base);
  if (c == colour::kScrollBar) return palette.color(QPalette::Window);
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

}  // namespace glacien::unitpanel::ui
