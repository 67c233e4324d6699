// The Setup, Display and Misc. pages of the Win32 window: common controls bound to the core's
// form model, as the Qt pages bind their widgets to it.
#include "unitpanel/win32/main_window.h"

#include <commctrl.h>

#include <string>
#include <tuple>
#include <vector>

#include "common/win32/wide_text.h"
#include "unitpanel/core/texts.h"
#include "unitpanel/win32/controls.h"

namespace glacien::unitpanel::win32 {

namespace {
// Page numbers handed to Bind, so each control belongs to one page.
constexpr int kSetup = 1;
constexpr int kDisplay = 2;
constexpr int kMisc = 3;
// Used as the combo box's window height, which covers both the closed field and its opened list.
constexpr int kListHeight = 220;  // a drop-down's field and its opened list

// A choice from a fixed list: typed text never changes it, so that keystrokes meant for another
// program cannot pick an alarm action or a fan mode. The arrow keys choose, and the list opens
// with a click, F4 or Alt+Down.
LRESULT CALLBACK ListBoxProc(HWND control, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
  // Printable characters are swallowed, but control characters below space (Enter, Tab, Escape,
  // Backspace) still reach the default handling.
  if (message == WM_CHAR && w >= L' ') return 0;
  return DefSubclassProc(control, message, w, l);
}

// Reads back every entry, so that a render can compare them with the wanted list and rebuild it
// only when they differ.
std::vector<std::string> ItemsOf(HWND box) {
  std::vector<std::string> items;
  const auto count = SendMessageW(box, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const auto length = SendMessageW(box, CB_GETLBTEXTLEN, i, 0);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    items.push_back(Narrow(text));
  }
  return items;
}

// Text always in the system window-text colour; only the fill follows the model, so a state shows
// as a coloured field.
Drawn FieldColours(Colour field) {
  return {GetSysColor(COLOR_WINDOWTEXT), Native(field)};
}
}  // namespace

void MainWindow::AddGroup(int page, Place place, const Group WindowTexts::*model) {
  Bound& b = Bind(L"BUTTON", BS_GROUPBOX, page, place, "");
  b.render = [c = b.control, model](const FormModel& f) { SetText(c, (f.texts.*model).caption); };
}

void MainWindow::AddLabel(int page, Place place, const std::string& name,
                          std::function<const Label&(const FormModel&)> model, bool wrap) {
  // A wrapping label uses SS_LEFT; any other label keeps to one line.
  Bound& b = Bind(L"STATIC", wrap ? SS_LEFT : SS_LEFTNOWORDWRAP, page, place, name);
  b.render = [c = b.control, model](const FormModel& f) {
    const Label& l = model(f);
    SetText(c, l.caption);
    SetEnabled(c, l.enabled);
    // Labels sit on the button face, so any state colour is made readable against that face.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // Black is the theme's text colour, also for a label that showed a state before.
    Paint(c,
          {l.font == colour::kBlack ? GetSysColor(COLOR_BTNTEXT) : ReadableOn(Native(l.font), face),
           face});
  };
}

void MainWindow::AddPanel(int page, Place place, const std::string& name,
                          std::function<const Panel&(const FormModel&)> model, DWORD align) {
  Bound& b = Bind(L"STATIC", align | SS_CENTERIMAGE | SS_SUNKEN, page, place, name);
  b.render = [this, c = b.control, model](const FormModel& f) {
    PanelControl p{c, false};
    RenderPanel(p, model(f));
  };
  // Visibility is taken from the panel's model on its own, apart from its text.
  b.shown = [model](const FormModel& f) { return model(f).visible; };
}

void MainWindow::AddCombo(int page, Place place, const std::string& name, ComboOf model,
                          CoreHandler handler, bool editable,
                          std::function<std::string(const ControlCentre&, int)> items) {
  const DWORD style =
      (editable ? CBS_DROPDOWN | CBS_AUTOHSCROLL : CBS_DROPDOWNLIST) | WS_VSCROLL | WS_TABSTOP;
  // Height kListHeight, not place.h, so the opened list has room.
  Bound& b = Bind(WC_COMBOBOXW, style, page, {place.x, place.y, place.w, kListHeight}, name);
  HWND box = b.control;
  // Only fixed lists get the subclass; an editable box must accept typing.
  if (!editable) SetWindowSubclass(box, ListBoxProc, 1, 0);
  // The accessor takes a mutable form, so it is reached through centre_ rather than the const
  // argument.
  b.render = [this, box, model, editable, items](const FormModel&) {
    const ComboBox& m = model(centre_->form());
    std::vector<std::string> wanted = m.items;
    // Each entry text is replaced by the callback for its index, while the number of entries stays
    // that of m.items; BootTempComboBox uses this to follow the unit.
    if (items)
      for (size_t i = 0; i < wanted.size(); ++i) wanted[i] = items(*centre_, static_cast<int>(i));
    // Rebuilding clears the selection, so it happens only when the entries differ; the selection
    // is set again just below.
    if (ItemsOf(box) != wanted) {
      SendMessageW(box, CB_RESETCONTENT, 0, 0);
      for (const std::string& item : wanted)
        SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item).c_str()));
    }
    if (editable) {
      // The length limit is applied on every render, so it follows the model.
      SendMessageW(box, CB_LIMITTEXT, m.maxLength, 0);
      // A box being typed into keeps what is typed; the model has it already.
      if (!BeingEdited(box)) {
        if (SendMessageW(box, CB_GETCURSEL, 0, 0) != m.itemIndex)
          SendMessageW(box, CB_SETCURSEL, m.itemIndex, 0);
        SetText(box, m.text);
      }
    } else if (SendMessageW(box, CB_GETCURSEL, 0, 0) != m.itemIndex) {
      SendMessageW(box, CB_SETCURSEL, m.itemIndex, 0);
    }
    SetEnabled(box, m.enabled);
    Paint(box, FieldColours(m.color));
  };
  b.notified = [this, box, model, handler, editable](int code) {
    // CB_GETCURSEL may give -1 when nothing is picked. In an editable box that fails the range
    // check and goes to Select like any fixed list.
    if (code == CBN_SELCHANGE) {
      const int index = static_cast<int>(SendMessageW(box, CB_GETCURSEL, 0, 0));
      Act([&](ControlCentre& centre) {
        ComboBox& m = model(centre.form());
        // In a box to type into, the entry picked becomes its text.
        if (editable && index >= 0 && index < static_cast<int>(m.items.size()))
          m.SetText(m.items[static_cast<size_t>(index)]);
        else
          m.Select(index);
        handler(centre);
      });
    } else if (code == CBN_EDITCHANGE && editable) {
      const std::string typed = TextOf(box);
      Act([&](ControlCentre& centre) {
        model(centre.form()).SetText(typed);
        handler(centre);
      });
    }
  };
}

void MainWindow::AddSpin(int page, Place place, const std::string& name,
                         std::function<SpinEdit&(FormModel&)> model, CoreHandler handler) {
  // Widths of the arrows and of the unit label, taken from the right of place. For the Setup spins
  // (w 96) the edit is 53 wide, the arrows start at x+53, and the unit at x+72 is 24 wide.
  constexpr int kArrows = 17, kUnit = 26;
  Bound& e = Bind(L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, page,
                  {place.x, place.y, place.w - kArrows - kUnit, place.h}, name, WS_EX_CLIENTEDGE);
  Bound& a =
      Bind(UPDOWN_CLASSW, UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, page,
           {place.x + place.w - kArrows - kUnit, place.y, kArrows, place.h}, name + "Arrows");
  Bound& u = Bind(L"STATIC", SS_LEFTNOWORDWRAP | SS_CENTERIMAGE, page,
                  {place.x + place.w - kUnit + 2, place.y, kUnit - 2, place.h}, name + "Unit");
  HWND edit = e.control, arrows = a.control, unit = u.control;
  // With UDS_SETBUDDYINT the arrows write their number into the edit, which raises EN_CHANGE, so
  // arrow clicks take the same path to the model as typing.
  SendMessageW(arrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
  e.render = [this, edit, arrows, unit, model](const FormModel&) {
    const SpinEdit& m = model(centre_->form());
    // The range is set on every render, so the arrows stop at the model's current bounds.
    SendMessageW(arrows, UDM_SETRANGE32, m.minimum, m.maximum);
    // A field the user is typing into keeps what is typed, whatever its state ("-", empty): the
    // model takes it once it is a number, and a field left shows the model again.
    if (!BeingEdited(edit)) SetText(edit, m.text);
    SetText(unit, m.unit);
    SetEnabled(edit, m.enabled);
    SetEnabled(arrows, m.enabled);
    Paint(edit, FieldColours(m.color));
  };
  e.notified = [this, edit, model, handler](int code) {
    if (code == EN_CHANGE) {
      // Only a whole number within the bounds reaches the model; a half-typed "-" or an empty
      // field stays in the field alone, and the field shows the model again once it is left.
      if (centre_ == nullptr) return;
      // A copy of the form's spin with the typed text, so Number() checks it against the model's
      // bounds without touching the form. A lone "-" fails and nothing is sent.
      SpinEdit typed = model(centre_->form());
      typed.text = TextOf(edit);
      if (!typed.Number()) return;
      Act([&](ControlCentre& centre) {
        model(centre.form()).text = typed.text;
        handler(centre);
      });
    } else if (code == EN_KILLFOCUS) {
      // Leaves the form as it is; with the focus gone, BeingEdited no longer holds, so a render
      // from here shows the model's text in place of a half-typed one.
      Act([](ControlCentre&) {});
    }
  };
}

void MainWindow::AddTrackBar(int page, Place place, const std::string& name,
                             std::function<TrackBar&(FormModel&)> model, CoreHandler handler) {
  // Width of the rpm readout to the right of the bar.
  constexpr int kSpeed = 72;
  Bound& t = Bind(TRACKBAR_CLASSW, TBS_HORZ | TBS_NOTICKS | WS_TABSTOP, page,
                  {place.x, place.y, place.w - kSpeed, place.h}, name);
  Bound& r = Bind(L"STATIC", SS_RIGHT | SS_CENTERIMAGE, page,
                  {place.x + place.w - kSpeed, place.y, kSpeed, place.h}, name + "Rpm");
  HWND bar = t.control, rpm = r.control;
  t.render = [this, bar, rpm, model](const FormModel&) {
    const TrackBar& m = model(centre_->form());
    // The range is changed only when it differs; the minimum is set without a redraw and the
    // maximum with one, so the bar repaints once.
    if (SendMessageW(bar, TBM_GETRANGEMIN, 0, 0) != m.min ||
        SendMessageW(bar, TBM_GETRANGEMAX, 0, 0) != m.max) {
      SendMessageW(bar, TBM_SETRANGEMIN, FALSE, m.min);
      SendMessageW(bar, TBM_SETRANGEMAX, TRUE, m.max);
    }
    // Page Up, Page Down and clicks in the groove move the knob by 50.
    SendMessageW(bar, TBM_SETPAGESIZE, 0, 50);
    // The knob the user drags stays under the mouse.
    if (GetCapture() != bar && SendMessageW(bar, TBM_GETPOS, 0, 0) != m.position)
      SendMessageW(bar, TBM_SETPOS, TRUE, m.position);
    SetEnabled(bar, m.enabled);
    // For example, position 1200 shows as "1200" followed by the rpm suffix.
    SetText(rpm, std::to_string(m.position) + text::kRpmSuffix);
  };
  // The form hides only the knob; a bare groove still looks like a control, so the bar goes as
  // a whole, its place kept.
  t.shown = r.shown = [model](const FormModel& f) {
    // The accessor takes a mutable form; here sliderVisible is only read.
    return model(const_cast<FormModel&>(f)).sliderVisible;
  };
  // Every trackbar notification, whatever its code, sends the current position through, so
  // dragging updates the model as it goes.
  t.notified = [this, bar, model, handler](int) {
    const int position = static_cast<int>(SendMessageW(bar, TBM_GETPOS, 0, 0));
    Act([&](ControlCentre& centre) {
      model(centre.form()).position = position;
      handler(centre);
    });
  };
}

void MainWindow::AddButton(int page, Place place, const std::string& name,
                           std::function<std::string(const FormModel&)> caption,
                           std::function<void()> click,
                           std::function<bool(const FormModel&)> shown) {
  Bound& b = Bind(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, page, place, name);
  b.render = [c = b.control, caption](const FormModel& f) { SetText(c, caption(f)); };
  b.shown = std::move(shown);
  b.notified = [this, click](int code) {
    // Clicks are ignored without a core or while rendering_ is set. A click does not go through
    // Act, so Render follows it to show what it changed.
    if (code == BN_CLICKED && centre_ != nullptr && !rendering_) {
      click();
      Render();
    }
  };
}

void MainWindow::AddRadio(int page, Place place, const std::string& name, bool first,
                          std::function<RadioButton&(FormModel&)> model,
                          std::function<RadioButton&(FormModel&)> other, CoreHandler handler) {
  // Only the first radio of a pair starts a group, so the arrow keys move within the pair.
  Bound& b =
      Bind(L"BUTTON", BS_AUTORADIOBUTTON | WS_TABSTOP | (first ? WS_GROUP : 0), page, place, name);
  b.render = [this, c = b.control, model](const FormModel&) {
    const RadioButton& m = model(centre_->form());
    SetText(c, m.caption);
    const WPARAM check = m.checked ? BST_CHECKED : BST_UNCHECKED;
    if (static_cast<WPARAM>(SendMessageW(c, BM_GETCHECK, 0, 0)) != check)
      SendMessageW(c, BM_SETCHECK, check, 0);
  };
  b.notified = [this, model, other, handler](int code) {
    if (code != BN_CLICKED) return;
    // The pair is kept exclusive in the form itself, the clicked one set and its partner cleared,
    // before the core's handler runs.
    Act([&](ControlCentre& centre) {
      model(centre.form()).checked = true;
      other(centre.form()).checked = false;
      handler(centre);
    });
  };
}

void MainWindow::BuildSetupPage() {
  const int p = kSetup;
  AddGroup(p, {0, 0, 670, 196}, &WindowTexts::setupTemperatures);
  // Pairs of x and width for the four columns; the rows below reuse them, for example column 0
  // (40, 200) for the evaporator edit and the sensor name combos.
  const int columns[4][2] = {{40, 200}, {246, 110}, {362, 96}, {464, 96}};
  for (int c = 0; c < 4; ++c)
    AddLabel(p, {columns[c][0], 18, columns[c][1], 16}, "",
             [c](const FormModel& f) -> const Label& { return f.texts.sensorColumns[c]; });
  for (int i = 0; i < 5; ++i) {
    // Rows 30 apart from 38, so the fifth row is at 158; sensor runs 1 to 5 for names and
    // handlers, while i indexes the arrays from 0.
    const int y = 38 + i * 30, sensor = i + 1;
    const std::string n = std::to_string(sensor);
    AddLabel(p, {10, y + 4, 28, 18}, "",
             [i](const FormModel& f) -> const Label& { return f.texts.sensorRowLabels[i]; });
    // The first row shows the evaporator and sensor 1 as read-only edits in place of the two
    // combos; its limit spins are still made.
    if (i == 0) {
      for (const auto& [name, x, w, field] :
           {std::tuple{"EvaporatorEdit", 40, 200, &FormModel::EvaporatorEdit},
            std::tuple{"Sensor1Edit", 246, 110, &FormModel::Sensor1Edit}}) {
        Bound& e =
            Bind(L"EDIT", ES_READONLY | ES_AUTOHSCROLL, p, {x, y, w, 24}, name, WS_EX_CLIENTEDGE);
        e.render = [c = e.control, field](const FormModel& f) {
          const Edit& m = f.*field;
          SetText(c, m.text);
          SetEnabled(c, m.enabled);
          Paint(c, FieldColours(m.color));
        };
      }
    } else {
      // Here i starts at 1, so entry 0 of SetupSensorComboBox and ParHighLow is not bound. The
      // name combo accepts typing; the high/low combo is a fixed list.
      AddCombo(
          p, {40, y, 200, 24}, "SetupSensorComboBox" + n,
          [i](FormModel& f) -> ComboBox& { return f.SetupSensorComboBox[i]; },
          [sensor](ControlCentre& c) { c.SetupSensorComboBoxChange(sensor); }, true);
      AddCombo(
          p, {246, y, 110, 24}, "ParHighLow" + n,
          [i](FormModel& f) -> ComboBox& { return f.ParHighLow[i]; },
          [sensor](ControlCentre& c) { c.ParHighLowChange(sensor); });
    }
    AddSpin(
        p, {362, y, 96, 24}, "Sensor" + n + "Alm",
        [i](FormModel& f) -> SpinEdit& { return f.SensorAlm[i]; },
        [sensor](ControlCentre& c) { c.SensorAlmChange(sensor); });
    AddSpin(
        p, {464, y, 96, 24}, "Sensor" + n + "ShDn",
        [i](FormModel& f) -> SpinEdit& { return f.SensorShDn[i]; },
        [sensor](ControlCentre& c) { c.SensorShDnChange(sensor); });
    // A wrapping note, 28 high and starting 2 above the row, so two short lines fit beside the
    // spins.
    AddLabel(
        p, {566, y - 2, 100, 28}, "Sensor" + n + "LimitNote",
        [i](const FormModel& f) -> const Label& { return f.SensorLimitNote[i]; }, true);
  }

  // The fan group starts 8 below the temperature group, which ends at 196.
  const int top = 204;
  AddGroup(p, {0, top, 670, 128}, &WindowTexts::setupFans);
  AddLabel(p, {10, top + 20, 110, 16}, "",
           [](const FormModel& f) -> const Label& { return f.texts.positionLabel; });
  AddLabel(p, {130, top + 20, 150, 16}, "",
           [](const FormModel& f) -> const Label& { return f.texts.modeLabel; });
  AddLabel(p, {290, top + 20, 300, 16}, "ManualLabel",
           [](const FormModel& f) -> const Label& { return f.ManualLabel; });
  AddLabel(p, {290, top + 40, 80, 16}, "MinLabel",
           [](const FormModel& f) -> const Label& { return f.MinLabel; });
  AddLabel(p, {510, top + 40, 80, 16}, "MaxLabel",
           [](const FormModel& f) -> const Label& { return f.MaxLabel; });
  // One table row per fan, with member pointers for its widgets and handlers, so both fans share
  // the loop below; the rows are 32 apart.
  const struct {
    int y;
    const char *mode, *manual;
    const Panel WindowTexts::*position;
    ComboBox FormModel::*box;
    TrackBar FormModel::*bar;
    void (ControlCentre::*modeChange)();
    void (ControlCentre::*manualChange)();
  } fans[] = {{top + 60, "FrontFanModeComboBox", "FrontFanManual", &WindowTexts::frontPosition,
               &FormModel::FrontFanModeComboBox, &FormModel::FrontFanManual,
               &ControlCentre::FrontFanModeComboBoxChange, &ControlCentre::FrontFanManualChange},
              {top + 92, "RearFanModeComboBox", "RearFanManual", &WindowTexts::rearPosition,
               &FormModel::RearFanModeComboBox, &FormModel::RearFanManual,
               &ControlCentre::RearFanModeComboBoxChange, &ControlCentre::RearFanManualChange}};
  for (const auto& fan : fans) {
    AddPanel(
        p, {10, fan.y, 110, 24}, "",
        [position = fan.position](const FormModel& f) -> const Panel& { return f.texts.*position; },
        SS_LEFT);
    AddCombo(
        p, {130, fan.y, 150, 24}, fan.mode,
        [box = fan.box](FormModel& f) -> ComboBox& { return f.*box; },
        [change = fan.modeChange](ControlCentre& c) { (c.*change)(); });
    AddTrackBar(
        p, {290, fan.y, 370, 28}, fan.manual,
        [bar = fan.bar](FormModel& f) -> TrackBar& { return f.*bar; },
        [change = fan.manualChange](ControlCentre& c) { (c.*change)(); });
  }
}

void MainWindow::BuildDisplayPage() {
  // The page is split into two columns of half; the left groups are 6 narrower, which leaves a gap
  // between them.
  const int p = kDisplay, half = 335;
  auto group = [&](Place place, const Group WindowTexts::*model) { AddGroup(p, place, model); };
  // Makes a label accessor from a WindowTexts member pointer.
  auto text = [](const Label WindowTexts::*model) {
    return [model](const FormModel& f) -> const Label& { return f.texts.*model; };
  };
  group({0, 0, half - 6, 206}, &WindowTexts::displayLine1);
  AddLabel(p, {10, 20, half - 26, 46}, "", text(&WindowTexts::line1Hint), true);
  // The two text combos accept typing; the interval is a fixed list.
  const struct {
    const Label WindowTexts::*label;
    const char* name;
    ComboBox FormModel::*box;
    void (ControlCentre::*change)();
    bool editable;
  } line1[] = {
      {&WindowTexts::primaryLabel, "PrimaryTextComboBox", &FormModel::PrimaryTextComboBox,
       &ControlCentre::PrimaryTextComboBoxChange, true},
      {&WindowTexts::secondaryLabel, "SecondaryTextComboBox", &FormModel::SecondaryTextComboBox,
       &ControlCentre::SecondaryTextComboBoxChange, true},
      {&WindowTexts::intervalLabel, "DispLine1Int", &FormModel::DispLine1Int,
       &ControlCentre::DispLine1IntChange, false}};
  for (int k = 0; k < 3; ++k) {
    // Rows at 74, 106 and 138, below the two-line hint.
    const int y = 74 + k * 32;
    AddLabel(p, {10, y + 4, 110, 18}, "", text(line1[k].label));
    AddCombo(
        p, {124, y, half - 144, 24}, line1[k].name,
        [box = line1[k].box](FormModel& f) -> ComboBox& { return f.*box; },
        [change = line1[k].change](ControlCentre& c) { (c.*change)(); }, line1[k].editable);
  }

  group({half, 0, half, 206}, &WindowTexts::displayLine2);
  AddLabel(p, {half + 10, 20, half - 20, 46}, "", text(&WindowTexts::line2Hint), true);
  for (int k = 0; k < 3; ++k) {
    const int y = 74 + k * 32;
    AddLabel(p, {half + 10, y + 4, 110, 18}, "",
             [k](const FormModel& f) -> const Label& { return f.texts.parameterLabels[k]; });
    // DispParam is indexed 0 to 2, while the core's handler takes 1 to 3.
    AddCombo(
        p, {half + 124, y, half - 138, 24}, "DispParam" + std::to_string(k + 1),
        [k](FormModel& f) -> ComboBox& { return f.DispParam[k]; },
        [k](ControlCentre& c) { c.DispParamChange(k + 1); });
  }

  const int top = 214;
  group({0, top, half - 6, 100}, &WindowTexts::trayIcon);
  AddLabel(p, {10, top + 20, half - 26, 34}, "", text(&WindowTexts::trayHint), true);
  AddCombo(
      p, {10, top + 60, half - 26, 24}, "IconShowComboBox",
      [](FormModel& f) -> ComboBox& { return f.IconShowComboBox; },
      [](ControlCentre& c) { c.IconShowComboBoxChange(); });
  group({half, top, half, 100}, &WindowTexts::warningHandling);
  AddLabel(p, {half + 10, top + 20, half - 20, 34}, "", text(&WindowTexts::warningHint), true);
  // Width half-140 (195) ends the combo at 540, which leaves room for the test button.
  AddCombo(
      p, {half + 10, top + 60, half - 140, 24}, "WarningHandlingComboBox",
      [](FormModel& f) -> ComboBox& { return f.WarningHandlingComboBox; },
      [](ControlCentre& c) { c.WarningHandlingComboBoxChange(); });
  // x = 2*half-122 = 548, so the 112-wide button ends at 660, 10 inside the right group's edge.
  AddButton(
      p, {2 * half - 122, top + 59, 112, 26}, "TestAlarmButton",
      [](const FormModel& f) { return f.texts.testAlarmButton.caption; },
      [this] { centre_->TestAlarmButtonClick(); });
}

void MainWindow::BuildMiscPage() {
  const int p = kMisc, half = 335;
  auto group = [&](Place place, const Group WindowTexts::*model) { AddGroup(p, place, model); };
  auto caption = [](const Button WindowTexts::*model) {
    return [model](const FormModel& f) { return (f.texts.*model).caption; };
  };
  group({0, 0, half - 6, 62}, &WindowTexts::operationLog);
  AddButton(p, {10, 22, 140, 28}, "ViewLogButton", caption(&WindowTexts::viewLogButton),
            [this] { centre_->ViewLogButtonClick(); });
  AddButton(p, {160, 22, 140, 28}, "ClearLogButton", caption(&WindowTexts::clearLogButton),
            [this] { centre_->ClearLogButtonClick(); });

  group({half, 0, half, 186}, &WindowTexts::errorLog);
  AddButton(p, {half + 10, 22, 140, 28}, "ErrorViewButton", caption(&WindowTexts::errorViewButton),
            [this] { centre_->ErrorViewButtonClick(); });
  AddButton(p, {half + 160, 22, 140, 28}, "ReportButton", caption(&WindowTexts::reportButton),
            [this] {
              // Without onReport set, the button does nothing.
              if (onReport) onReport();
            });
  AddLabel(p, {half + 10, 64, 100, 18}, "",
           [](const FormModel& f) -> const Label& { return f.texts.reportAddressLabel; });
  Bound& address = Bind(L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP, p, {half + 112, 60, half - 122, 24},
                        "ReportAddressEdit", WS_EX_CLIENTEDGE);
  address.render = [c = address.control](const FormModel& f) {
    // What the user types stays until they leave the field.
    if (!BeingEdited(c)) SetText(c, f.ReportAddressEdit.text);
  };
  address.notified = [this, c = address.control](int code) {
    if (code == EN_CHANGE) {
      const std::string typed = TextOf(c);
      // Each keystroke goes into the form with no handler; the core is told only when the field is
      // left.
      Act([&](ControlCentre& centre) { centre.form().ReportAddressEdit.text = typed; });
    } else if (code == EN_KILLFOCUS) {
      Act([](ControlCentre& centre) { centre.ReportAddressEditExit(); });
    }
  };
  AddLabel(
      p, {half + 10, 92, half - 20, 52}, "ReportOutcomeLabel",
      [](const FormModel& f) -> const Label& { return f.ReportOutcomeLabel; }, true);
  // AddLabel binds exactly one control, so back() is the outcome label; it is shown only while it
  // has text, as is the dismiss button after it.
  bound_.back()->shown = [](const FormModel& f) { return !f.ReportOutcomeLabel.caption.empty(); };
  AddButton(
      p, {2 * half - 122, 148, 112, 28}, "DismissReportButton",
      caption(&WindowTexts::dismissReportButton), [this] { centre_->DismissReportOutcomeClick(); },
      [](const FormModel& f) { return !f.ReportOutcomeLabel.caption.empty(); });

  // Placed under the operation log group, which ends at 62.
  group({0, 70, half - 6, 62}, &WindowTexts::bootControl);
  AddLabel(p, {10, 96, 150, 18}, "",
           [](const FormModel& f) -> const Label& { return f.texts.bootLabel; });
  // The entries follow the temperature unit shown.
  AddCombo(
      p, {164, 92, half - 186, 24}, "BootTempComboBox",
      [](FormModel& f) -> ComboBox& { return f.BootTempComboBox; },
      [](ControlCentre& c) { c.BootTempComboBoxChange(); }, false,
      [](const ControlCentre& c, int i) { return c.BootTempComboBoxDrawItem(i); });

  group({0, 140, half - 6, 76}, &WindowTexts::temperatureFormat);
  // The Celsius button comes first and starts the group; each radio names its partner so that a
  // click clears it.
  AddRadio(
      p, {10, 160, 200, 22}, "CelsiusRadioButton", true,
      [](FormModel& f) -> RadioButton& { return f.CelsiusRadioButton; },
      [](FormModel& f) -> RadioButton& { return f.FahrenheitRadioButton; },
      [](ControlCentre& c) { c.CelsiusRadioButtonClick(); });
  AddRadio(
      p, {10, 186, 200, 22}, "FahrenheitRadioButton", false,
      [](FormModel& f) -> RadioButton& { return f.FahrenheitRadioButton; },
      [](FormModel& f) -> RadioButton& { return f.CelsiusRadioButton; },
      [](ControlCentre& c) { c.FahrenheitRadioButtonClick(); });

  group({0, 224, half - 6, 60}, &WindowTexts::total);
  AddLabel(p, {10, 250, 180, 18}, "",
           [](const FormModel& f) -> const Label& { return f.texts.TotalHourlabel; });
  // Right-aligned at half-110 (225), so the hours line up at the group's right edge.
  AddPanel(
      p, {half - 110, 246, 88, 24}, "OperHours",
      [](const FormModel& f) -> const Panel& { return f.OperHours; }, SS_RIGHT);

  // Placed under the error log group, which ends at 186.
  group({half, 194, half, 62}, &WindowTexts::closeChoice);
  AddCombo(
      p, {half + 10, 218, half - 20, 24}, "CloseChoiceComboBox",
      [](FormModel& f) -> ComboBox& { return f.CloseChoiceComboBox; },
      [](ControlCentre& c) { c.CloseChoiceComboBoxChange(); });
}

}  // namespace glacien::unitpanel::win32
