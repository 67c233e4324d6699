/*
 * Shared helpers for the Win32 pages. Model colours are resolved to Windows colours and stepped
 * until they read well on their background. Two process-wide maps hold, per control, its drawn
 * colours and its field name, and a cache keeps one brush per colour. Each setter touches a
 * control only when its text, visibility, enablement or colours really change. Paint records
 * colours in the map that the WM_CTLCOLORSTATIC and WM_CTLCOLOREDIT handlers read, so it has to
 * run before those colours are wanted.
 */
#include "unitpanel/win32/controls.h"

#include <algorithm>
#include <cmath>

#include "common/win32/wide_text.h"

namespace glacien::unitpanel::win32 {

namespace {
// The contrast of two colours as the accessibility guidelines reckon it.
double Luminance(COLORREF c) {
  // Each sRGB channel is made linear before the weighted sum, so luminance runs from 0 for black
  // to 1 for white.
  auto channel = [](int v) {
    const double x = v / 255.0;
    return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) +
         0.0722 * channel(GetBValue(c));
}
double Contrast(COLORREF a, COLORREF b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
}  // namespace

COLORREF ReadableOn(COLORREF colour, COLORREF background) {
  const bool darken = Luminance(background) > 0.18;
  double r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  // Example on white (luminance 1, so darken): pure red gives about 4.0:1, steps of 0.95 give 242
  // and then 230, and RGB(230,0,0) reaches about 4.8:1. The channels stay doubles so that
  // truncation does not build up over the steps.
  for (int step = 0; step < 100; ++step) {
    const COLORREF c = RGB(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b));
    if (Contrast(c, background) >= 4.5) return c;
    const double f = darken ? 0.95 : 1.05;
    // The added 4 lets black and other zero channels grow when lightening, where multiplying alone
    // would leave them at 0.
    r = std::min(255.0, r * f + (darken ? 0 : 4));
    g = std::min(255.0, g * f + (darken ? 0 : 4));
    b = std::min(255.0, b * f + (darken ? 0 : 4));
  }
  return darken ? RGB(0, 0, 0) : RGB(255, 255, 255);
}

bool IsState(Colour c) {
  return c == colour::kGreen || c == colour::kOrange || c == colour::kRed;
}

COLORREF Native(Colour c) {
  if (c == colour::kWindow) return GetSysColor(COLOR_WINDOW);
  if (c == colour::kScrollBar) return GetSysColor(COLOR_SCROLLBAR);
  return static_cast<COLORREF>(c);
}

std::map<HWND, Drawn>& Colours() {
  static std::map<HWND, Drawn> colours;
  return colours;
}

std::map<HWND, std::string>& Names() {
  static std::map<HWND, std::string> names;
  return names;
}

HBRUSH BrushOf(COLORREF colour) {
  static std::map<COLORREF, HBRUSH> brushes;
  // One brush per colour, made on the first request and reused after that.
  auto [it, added] = brushes.emplace(colour, nullptr);
  if (added) it->second = CreateSolidBrush(colour);
  return it->second;
}

std::string TextOf(HWND control) {
  const int length = GetWindowTextLengthW(control);
  // One extra character for the terminator that GetWindowTextW writes; it is trimmed off again
  // below.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  return Narrow(text);
}

void SetText(HWND control, const std::string& text) {
  if (TextOf(control) != text) SetWindowTextW(control, Widen(text).c_str());
}

void SetShown(HWND control, bool shown) {
  // Reads the control's own WS_VISIBLE flag, which stays set even while its page is hidden;
  // SW_SHOWNA shows without activating.
  if (((GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0) != shown)
    ShowWindow(control, shown ? SW_SHOWNA : SW_HIDE);
}

void SetEnabled(HWND control, bool enabled) {
  if ((IsWindowEnabled(control) != FALSE) != enabled) EnableWindow(control, enabled);
}

bool BeingEdited(HWND control) {
  HWND focus = GetFocus();
  return focus != nullptr && (focus == control || IsChild(control, focus));
}

void Paint(HWND control, Drawn drawn) {
  auto& colours = Colours();
  const auto old = colours.find(control);
  if (old == colours.end() || old->second.text != drawn.text || old->second.fill != drawn.fill) {
    colours[control] = drawn;
    InvalidateRect(control, nullptr, TRUE);
  }
}

}  // namespace glacien::unitpanel::win32
