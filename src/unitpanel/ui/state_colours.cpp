#include "unitpanel/ui/state_colours.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "unitpanel/ui/qt_text.h"

namespace glacien::unitpanel::ui {

namespace {

double Channel(double c) {
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) {
  return 0.2126 * Channel(c.redF()) + 0.7152 * Channel(c.greenF()) + 0.0722 * Channel(c.blueF());
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsDark(const QPalette& palette) {
  return Luminance(palette.color(QPalette::Window)) <
         Luminance(palette.color(QPalette::WindowText));
}

QColor StateColour(Colour c) {
  return ToQColor(c, QPalette());
}

QColor ReadableOn(const QColor& colour, const QColor& background, double ratio) {
  // A window draws the same few colours on the same few backgrounds every time: each pair is
  // worked out once. Drawing happens on the GUI thread only.
  static std::map<std::tuple<QRgb, QRgb, double>, QRgb> known;
  const auto key = std::tuple(colour.rgba(), background.rgba(), ratio);
  if (const auto found = known.find(key); found != known.end())
    return QColor::fromRgba(found->second);
  // A theme that changes without end must not grow the table without end.
  if (known.size() >= 256) known.clear();
  const bool darken = Luminance(background) > 0.18;
  QColor c = colour.toHsl();
  // Lightness in small steps toward black or white: the hue, and so the meaning, stays.
  for (int step = 0; step < 100 && ContrastRatio(c, background) < ratio; ++step) {
    const int l = c.lightness();
    c.setHsl(c.hslHue(), c.hslSaturation(), std::clamp(l + (darken ? -4 : 4), 0, 255));
  }
  const QColor readable = c.toRgb();
  known.emplace(key, readable.rgba());
  return readable;
}

bool IsStateColour(Colour c) {
  return c == colour::kGreen || c == colour::kOrange || c == colour::kRed;
}

Badge BadgeFor(Colour state) {
  const QColor text(Qt::white);
  return {ReadableOn(StateColour(state), text), text};
}

}  // namespace glacien::unitpanel::ui
