#pragma once

#include <QColor>
#include <QPalette>

#include "unitpanel/core/form_model.h"

namespace glacien::unitpanel::ui {

// The contrast ratio of two colours as the usual readability guidelines define it (1 to 21).
double ContrastRatio(const QColor& a, const QColor& b);
// A palette whose background is darker than its text.
bool IsDark(const QPalette& palette);
// The colour the form names (green, orange, red ...) as it is meant.
QColor StateColour(Colour c);
// `colour` made just dark or light enough to be read on `background`, its hue kept.
QColor ReadableOn(const QColor& colour, const QColor& background, double ratio = 4.5);

// How a state is drawn: a filled badge in the state's colour with light text, readable in any
// theme, or nothing (not a state colour).
struct Badge {
  QColor fill;
  QColor text;
};
bool IsStateColour(Colour c);
Badge BadgeFor(Colour state);

}  // namespace glacien::unitpanel::ui
