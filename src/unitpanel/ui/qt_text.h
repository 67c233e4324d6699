/*
 * Converts the core's UTF-8 strings to and from QString, and turns the core's colour values into
 * QColor.
 */
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include <string>

#include "unitpanel/core/form_model.h"

namespace glacien::unitpanel::ui {

// The core's texts are UTF-8.
inline QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string S(const QString& q) {
  return q.toStdString();
}

inline QColor ToQColor(Colour c, const QPalette& palette) {
  if (c == colour::kWindow) return palette.color(QPalette::Base);
  if (c == colour::kScrollBar) return palette.color(QPalette::Window);
  // Apart from the two colours that take the palette's roles, the lowest byte is red. Example:
  // 0x0000FF gives (255, 0, 0).
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

}  // namespace glacien::unitpanel::ui
