#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "unitpanel/core/form_model.h"

// What the Win32 window's pages share: the text and colours of a control, and its name.
namespace glacien::unitpanel::win32 {

// The colour, darkened or lightened in small steps until it reads at 4.5:1 on `background`:
// the hue, and so the meaning, stays.
COLORREF ReadableOn(COLORREF colour, COLORREF background);
bool IsState(Colour c);
// The model's colour as Windows draws it (the system colours resolved).
COLORREF Native(Colour c);

struct Drawn {
  COLORREF text;
  COLORREF fill;
};
// Per control, what it is drawn in; read by WM_CTLCOLORSTATIC and WM_CTLCOLOREDIT.
std::map<HWND, Drawn>& Colours();
// Per control, the name of the model's field it shows.
std::map<HWND, std::string>& Names();
HBRUSH BrushOf(COLORREF colour);

std::string TextOf(HWND control);
// Sets the text only where it differs: a redraw with nothing new leaves the control alone.
void SetText(HWND control, const std::string& text);
// Shows or hides, enables or disables, only where it differs.
void SetShown(HWND control, bool shown);
void SetEnabled(HWND control, bool enabled);
// The user works in the control (it or its edit has the keyboard): what the model holds may lag
// a keystroke behind, so a redraw leaves its text alone.
bool BeingEdited(HWND control);
// Colours the control is drawn in; a change repaints it.
void Paint(HWND control, Drawn drawn);

}  // namespace glacien::unitpanel::win32
