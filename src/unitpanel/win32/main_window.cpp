/*
 * Builds and runs the main window: a tab control whose pages hold native child controls, plus two
 * custom canvases painted through GDI. Every change flows one way: the ControlCentre's FormModel
 * is read by Render, which pushes captions, colours and visibility into the controls. User actions
 * go back through Handle, Act or a bound control's notified callback, and each is followed by a
 * new Render. The rendering_ flag stops control notifications caused by Render itself from
 * reaching the model. Controls are created at zero size and positioned only by Layout. Their names
 * and colours live in process-wide tables that this window cleans up for its own children.
 */
#include "unitpanel/win32/main_window.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <vector>

#include "common/win32/wide_text.h"
#include "unitpanel/core/texts.h"
#include "unitpanel/win32/controls.h"

namespace glacien::unitpanel::win32 {

namespace {
// The window class names are registered once per process in the constructor; the canvas class
// shares every setting except its procedure and background.
constexpr wchar_t kClassName[] = L"GlacienControlCentre";
constexpr wchar_t kCanvasClass[] = L"GlacienCanvas";
constexpr int kHistoryPage = 4;

// A child window that GDI draws into, off screen first so that a redraw does not flicker.
std::map<HWND, std::function<void(HDC, RECT)>>& Painters() {
  // Keyed by canvas handle. An entry is added by MakeCanvas and removed when the canvas gets
  // WM_NCDESTROY, so a destroyed handle is never painted.
  static std::map<HWND, std::function<void(HDC, RECT)>> painters;
  return painters;
}
LRESULT CALLBACK CanvasProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  // Skipping the erase step is what stops the flicker: the whole client area is copied from the
  // memory bitmap anyway.
  if (message == WM_ERASEBKGND) return 1;
  if (message == WM_NCDESTROY) Painters().erase(window);
  if (message != WM_PAINT) return DefWindowProcW(window, message, w, l);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT r;
  GetClientRect(window, &r);
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap =
      CreateCompatibleBitmap(dc, std::max<LONG>(1, r.right), std::max<LONG>(1, r.bottom));
  HGDIOBJ old = SelectObject(memory, bitmap);
  const auto it = Painters().find(window);
  // The painter draws into the memory DC, and the result is copied to the screen in one BitBlt.
  if (it != Painters().end()) it->second(memory, r);
  BitBlt(dc, 0, 0, r.right, r.bottom, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  EndPaint(window, &paint);
  return 0;
}
constexpr int kTabsId = 10;
constexpr int kCancelShutdownId = 11;
constexpr int kWidth = 700;
constexpr int kHeight = 500;

}  // namespace

MainWindow::MainWindow() {
  // A function-local static runs the registration once, even when several MainWindow objects are
  // created. A failed registration is not acted on.
  static const bool registered = [] {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_BAR_CLASSES |
                                                       ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = &MainWindow::WindowProc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    c.lpszClassName = kClassName;
    WNDCLASSEXW canvas = c;
    canvas.lpfnWndProc = &CanvasProc;
    canvas.hbrBackground = nullptr;
    canvas.lpszClassName = kCanvasClass;
    return RegisterClassExW(&c) != 0 && RegisterClassExW(&canvas) != 0;
  }();
  (void)registered;
  // Passing this lets WindowProc store the object pointer at WM_NCCREATE. Until CreateWindowExW
  // returns, window_ is still null, so messages sent during creation go to DefWindowProcW instead
  // of Handle.
  window_ = CreateWindowExW(0, kClassName, Widen(text::kWindowCaption).c_str(),
                            WS_OVERLAPPEDWINDOW & ~WS_MAXIMIZEBOX, CW_USEDEFAULT, CW_USEDEFAULT,
                            kWidth, kHeight, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  // Both fonts copy the system message font, and the bold one differs only in weight. The window
  // owns them and the destructor deletes them.
  font_ = CreateFontIndirectW(&metrics.lfMessageFont);
  metrics.lfMessageFont.lfWeight = FW_BOLD;
  bold_ = CreateFontIndirectW(&metrics.lfMessageFont);
  // Build creates the shared controls before the page builders. Layout needs every control to
  // exist, and ShowPage(0) must come last to set visibility.
  Build();
  BuildSetupPage();
  BuildDisplayPage();
  BuildMiscPage();
  Layout();
  ShowPage(0);
}

MainWindow::~MainWindow() {
  // Names and Colours are shared across windows, so only entries whose parent is this window are
  // removed. This runs before DestroyWindow because GetParent needs the children alive.
  for (auto* table : {&Names()}) {
    for (auto it = table->begin(); it != table->end();)
      it = GetParent(it->first) == window_ ? table->erase(it) : std::next(it);
  }
  for (auto it = Colours().begin(); it != Colours().end();)
    it = GetParent(it->first) == window_ ? Colours().erase(it) : std::next(it);
  if (window_ != nullptr) DestroyWindow(window_);
  // The fonts are deleted only after the window and its children are destroyed, so no control
  // still uses them.
  DeleteObject(font_);
  DeleteObject(bold_);
}

HWND MainWindow::Make(const wchar_t* type, DWORD style, int id) {
  // Created at zero size and position; Layout places each control later.
  HWND control = CreateWindowExW(0, type, L"", WS_CHILD | style, 0, 0, 0, 0, window_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return control;
}

void MainWindow::Build() {
  tabs_ = Make(WC_TABCONTROLW, WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, kTabsId);
  statusBar_ = Make(STATUSCLASSNAMEW, WS_VISIBLE);
  // The first four tabs start with blank captions, which Render replaces with texts from the
  // model. The History tab keeps its fixed caption.
  for (int i = 0; i < 5; ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    std::wstring caption = i == kHistoryPage ? L"History" : L" ";
    item.pszText = caption.data();
    SendMessageW(tabs_, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
  }
  auto group = [&] { return Make(L"BUTTON", BS_GROUPBOX); };
  auto label = [&] { return Make(L"STATIC", SS_LEFT); };
  auto panel = [&](DWORD align, bool badge = false) {
    return PanelControl{Make(L"STATIC", align | SS_CENTERIMAGE | SS_SUNKEN), badge};
  };
  overallGroup_ = group();
  temperaturesGroup_ = group();
  fansGroup_ = group();
  statusLabel_ = label();
  cpuSpeedLabel_ = label();
  cpuLoadLabel_ = label();
  // Badge panels are drawn as filled state colours by RenderPanel; the system state also uses the
  // bold font.
  systemStat_ = panel(SS_CENTER, true);
  SendMessageW(systemStat_.control, WM_SETFONT, reinterpret_cast<WPARAM>(bold_), FALSE);
  countDown_ = PanelControl{Make(L"STATIC", SS_LEFT), false};
  SendMessageW(countDown_.control, WM_SETFONT, reinterpret_cast<WPARAM>(bold_), FALSE);
  cancelShutdown_ = Make(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, kCancelShutdownId);
  SetText(cancelShutdown_, text::kCancelShutdown);
  cpuSpeed_ = panel(SS_RIGHT);
  // The painters capture this, so each draws the window's current loadPoints_ or historyChart_
  // whenever the canvas repaints.
  loadGraph_ = MakeCanvas([this](HDC dc, RECT area) { DrawLoadGraph(dc, area, loadPoints_); });
  history_ = MakeCanvas([this](HDC dc, RECT area) { DrawHistory(dc, area, historyChart_, font_); });
  for (int i = 0; i < 5; ++i) {
    rowLabel_[i] = label();
    SetText(rowLabel_[i], std::to_string(i + 1) + ":");
    showSensor_[i] = panel(SS_LEFT);
    temp_[i] = panel(SS_RIGHT);
    tempStat_[i] = panel(SS_CENTER, true);
  }
  fan1Label_ = panel(SS_LEFT);
  fan2Label_ = panel(SS_LEFT);
  fanRpm1_ = panel(SS_RIGHT);
  fanRpm2_ = panel(SS_RIGHT);
  fan1Status_ = panel(SS_CENTER, true);
  fan2Status_ = panel(SS_CENTER, true);

  // These names let Control(name) find the controls by name and are removed again in the
  // destructor.
  auto& names = Names();
  names[tabs_] = "Tabs";
  names[statusBar_] = "StatusBar";
  names[systemStat_.control] = "SystemStatPanel";
  names[countDown_.control] = "ShutdownCountDown";
  names[cancelShutdown_] = "CancelShutdownButton";
  names[cpuSpeed_.control] = "CPUSpeedLoadPanel";
  names[loadGraph_] = "CPULoadGraph";
  names[history_] = "HistoryView";
  names[fan1Label_.control] = "Fan1Label";
  names[fan2Label_.control] = "Fan2Label";
  names[fanRpm1_.control] = "FanRPM1";
  names[fanRpm2_.control] = "FanRPM2";
  names[fan1Status_.control] = "Fan1StatusLabel";
  names[fan2Status_.control] = "Fan2StatusLabel";
  for (int i = 0; i < 5; ++i) {
    const std::string n = std::to_string(i + 1);
    names[showSensor_[i].control] = "ShowSensor" + n;
    names[temp_[i].control] = "Temp" + n;
    names[tempStat_[i].control] = "TempStat" + n;
  }
}

void MainWindow::Layout() {
  RECT client;
  GetClientRect(window_, &client);
  // A status bar sizes and places itself when sent WM_SIZE, so its height is read only afterwards.
  SendMessageW(statusBar_, WM_SIZE, 0, 0);
  RECT bar;
  GetWindowRect(statusBar_, &bar);
  const int barHeight = bar.bottom - bar.top;
  MoveWindow(tabs_, 4, 4, client.right - 8, client.bottom - barHeight - 8, TRUE);
  RECT page = {4, 4, client.right - 4, client.bottom - barHeight - 4};
  // Turns the tab control's rectangle into the area below the tab headers, where every page's
  // controls are placed.
  TabCtrl_AdjustRect(tabs_, FALSE, &page);
  const int x = page.left + 4, w = page.right - page.left - 8;
  const int row = 24;
  // Moves without repainting; one InvalidateRect at the end repaints the whole window once.
  auto place = [](HWND c, int left, int top, int width, int height) {
    MoveWindow(c, left, top, width, height, FALSE);
  };
  // The overall state, the CPU and the count-down.
  int y = page.top + 2;
  // Three rows plus room for the group's caption and margins: 3*24+30 = 102 pixels at the current
  // row height.
  place(overallGroup_, x, y, w, 3 * row + 30);
  place(statusLabel_, x + 10, y + 18, 170, 18);
  place(cpuSpeedLabel_, x + 190, y + 18, 110, 18);
  place(cpuLoadLabel_, x + 310, y + 18, 150, 18);
  place(systemStat_.control, x + 10, y + 38, 170, row);
  place(cpuSpeed_.control, x + 190, y + 38, 110, row);
  place(loadGraph_, x + 310, y + 38, 150, row);
  MoveWindow(history_, page.left + 2, page.top + 2, page.right - page.left - 4,
             page.bottom - page.top - 4, FALSE);
  // The chart is laid out anew for its new size.
  historyDrawn_.clear();
  if (centre_ != nullptr) RenderHistory();
  place(countDown_.control, x + 10, y + 38 + row + 6, 280, row);
  place(cancelShutdown_, x + 310, y + 38 + row + 4, 140, row + 2);
  // The five sensors: name, reading, state.
  y += 3 * row + 36;
  place(temperaturesGroup_, x, y, w, 5 * (row + 4) + 28);
  for (int i = 0; i < 5; ++i) {
    const int top = y + 20 + i * (row + 4);
    place(rowLabel_[i], x + 10, top + 4, 20, 18);
    place(showSensor_[i].control, x + 34, top, w - 34 - 200, row);
    place(temp_[i].control, x + w - 190, top, 80, row);
    place(tempStat_[i].control, x + w - 102, top, 90, row);
  }
  // The two fans: name, speed, mode.
  y += 5 * (row + 4) + 34;
  place(fansGroup_, x, y, w, 2 * (row + 4) + 28);
  const std::array<std::array<PanelControl*, 3>, 2> fans = {
      {{&fan1Label_, &fanRpm1_, &fan1Status_}, {&fan2Label_, &fanRpm2_, &fan2Status_}}};
  for (int i = 0; i < 2; ++i) {
    const int top = y + 20 + i * (row + 4);
    place(fans[i][0]->control, x + 10, top, w - 10 - 200, row);
    place(fans[i][1]->control, x + w - 190, top, 80, row);
    place(fans[i][2]->control, x + w - 102, top, 90, row);
  }
  // Bound controls keep their own positions, relative to the page area.
  for (const auto& b : bound_)
    place(b->control, page.left + 6 + b->place.x, page.top + 4 + b->place.y, b->place.w,
          b->place.h);
  InvalidateRect(window_, nullptr, TRUE);
}

void MainWindow::ShowPage(int page) {
  SendMessageW(tabs_, TCM_SETCURSEL, page, 0);
  // Only the shared System page controls are switched here; the load graph, the count-down and the
  // sensor rows wait for Render, which also checks the model.
  const int show = page == 0 ? SW_SHOW : SW_HIDE;
  for (HWND c : {overallGroup_, temperaturesGroup_, fansGroup_, statusLabel_, cpuSpeedLabel_,
                 cpuLoadLabel_, systemStat_.control, cpuSpeed_.control}) {
    ShowWindow(c, show);
  }
  for (PanelControl* p :
       {&fan1Label_, &fan2Label_, &fanRpm1_, &fanRpm2_, &fan1Status_, &fan2Status_}) {
    ShowWindow(p->control, show);
  }
  // The rest follows the model's visibility at the next render.
  if (centre_ != nullptr) {
    // With a model attached, the page choice is stored in it, and Render decides the visibility of
    // every model-driven control.
    centre_->form().activePage = page;
    Render();
  } else {
    // Without a model, bound controls are shown by page number alone.
    for (const auto& b : bound_) SetShown(b->control, b->page == page);
  }
  SetShown(history_, page == kHistoryPage);
}

void MainWindow::Attach(ControlCentre& centre) {
  centre_ = &centre;
  Render();
}

void MainWindow::RenderPanel(PanelControl& p, const Panel& panel) {
  SetText(p.control, panel.caption);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF field = GetSysColor(COLOR_WINDOW);
  Drawn drawn{GetSysColor(COLOR_WINDOWTEXT), field};
  // A count-down state is drawn as coloured text on the window face, not as a badge.
  if (!p.badge && IsState(panel.font) && p.control == countDown_.control) {
    drawn = {ReadableOn(Native(panel.font), face), face};
  } else if (p.badge && IsState(panel.font)) {
    // A state is a filled badge, white on the state's colour made dark enough to read.
    drawn = {RGB(255, 255, 255), ReadableOn(Native(panel.font), RGB(255, 255, 255))};
  } else if (panel.font == colour::kGray) {
    drawn.text = ReadableOn(Native(colour::kGray), field);
  }
  Paint(p.control, drawn);
}

void MainWindow::Render() {
  if (centre_ == nullptr) return;
  const FormModel& f = centre_->form();
  const WindowTexts& t = f.texts;
  SetText(window_, t.caption);
  // Only the first four tab captions come from the texts; the History tab keeps its own.
  for (int i = 0; i < 4; ++i) {
    std::wstring caption = Widen(t.pages[i]);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = caption.data();
    SendMessageW(tabs_, TCM_SETITEMW, i, reinterpret_cast<LPARAM>(&item));
  }
  const bool system = f.activePage == 0;
  SetShown(loadGraph_, system && f.CPULoadGraph.visible);
  // The points are copied and the canvas repainted only when they differ, so an unchanged graph
  // does not repaint on every Render.
  if (f.CPULoadGraph.points != loadPoints_) {
    loadPoints_ = f.CPULoadGraph.points;
    InvalidateRect(loadGraph_, nullptr, FALSE);
  }
  SetShown(history_, f.activePage == kHistoryPage);
  RenderHistory();
  SetText(overallGroup_, t.overall.caption);
  SetText(temperaturesGroup_, t.systemTemperatures.caption);
  SetText(fansGroup_, t.fans.caption);
  SetText(statusLabel_, t.statusLabel.caption);
  SetText(cpuSpeedLabel_, t.cpuSpeedLabel.caption);
  SetText(cpuLoadLabel_, t.cpuLoadLabel.caption);
  RenderPanel(systemStat_, f.SystemStatPanel);
  RenderPanel(countDown_, f.ShutdownCountDown);
  // The count-down and its cancel button are shown together, and only on the System page.
  ShowWindow(countDown_.control, system && f.ShutdownCountDown.visible ? SW_SHOW : SW_HIDE);
  // Offered for as long as the count-down runs.
  ShowWindow(cancelShutdown_, system && f.ShutdownCountDown.visible ? SW_SHOW : SW_HIDE);
  RenderPanel(cpuSpeed_, f.CPUSpeedLoadPanel);
  for (int i = 0; i < 5; ++i) {
    RenderPanel(showSensor_[i], f.ShowSensor[i]);
    RenderPanel(temp_[i], f.Temp[i]);
    RenderPanel(tempStat_[i], f.TempStat[i]);
    const int show = system && f.ShowSensor[i].visible ? SW_SHOW : SW_HIDE;
    for (HWND c : {rowLabel_[i], showSensor_[i].control, temp_[i].control, tempStat_[i].control})
      ShowWindow(c, show);
  }
  RenderPanel(fan1Label_, f.Fan1Label);
  RenderPanel(fan2Label_, f.Fan2Label);
  RenderPanel(fanRpm1_, f.FanRPM1);
  RenderPanel(fanRpm2_, f.FanRPM2);
  RenderPanel(fan1Status_, f.Fan1StatusLabel);
  RenderPanel(fan2Status_, f.Fan2StatusLabel);
  SetText(statusBar_, f.statusBar);
  // Bound controls come last, after the shared ones are up to date.
  RenderBound();
}

HWND MainWindow::MakeCanvas(std::function<void(HDC, RECT)> paint) {
  HWND canvas = CreateWindowExW(0, kCanvasClass, L"", WS_CHILD, 0, 0, 0, 0, window_, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  // The canvas handle stays registered until its WM_NCDESTROY removes it.
  Painters()[canvas] = std::move(paint);
  return canvas;
}

void MainWindow::RenderHistory() {
  // Laid out at once, so that what the chart holds is known before it is painted; drawn anew
  // only when a sample, a line or the unit changed.
  const History& history = centre_->history();
  const auto lines = HistoryLines(centre_->sensors());
  // A key built from the sample count, the newest sample's time, the alarm count, the unit and
  // each line's number, name and limits. If it matches the last key, layout and repaint are
  // skipped. Needs centre_ to be set.
  std::string drawn =
      std::to_string(history.samples().size()) + " " +
      std::to_string(history.samples().empty() ? 0 : history.samples().back().at.count()) + " " +
      std::to_string(history.alarms().size()) + " " + std::to_string(centre_->IsCelsius());
  for (const HistoryLine& l : lines)
    drawn += " " + std::to_string(l.sensor) + l.name + std::to_string(l.warningLimit) + "/" +
             std::to_string(l.shutDownLimit);
  if (drawn == historyDrawn_) return;
  historyDrawn_ = drawn;
  RECT area;
  GetClientRect(history_, &area);
  historyChart_ = LayOutHistory(history, lines, centre_->IsCelsius(), area);
  InvalidateRect(history_, nullptr, FALSE);
}

void MainWindow::RenderBound() {
  const FormModel& f = centre_->form();
  // While true, Act and the control notifications in Handle do nothing, so values set by a render
  // are not sent back to the model.
  rendering_ = true;
  for (const auto& b : bound_) {
    if (b->render) b->render(f);
    // Shown only on its own page, and only if its shown predicate is absent or returns true.
    SetShown(b->control, b->page == f.activePage && (!b->shown || b->shown(f)));
  }
  rendering_ = false;
}

MainWindow::Bound& MainWindow::Bind(const wchar_t* type, DWORD style, int page, Place place,
                                    const std::string& name, DWORD extended) {
  // Held by unique_ptr, so the returned reference stays valid as bound_ grows. Each bound control
  // gets the next id from nextId_.
  auto bound = std::make_unique<Bound>();
  bound->page = page;
  bound->place = place;
  bound->control = CreateWindowExW(extended, type, L"", WS_CHILD | style, 0, 0, 0, 0, window_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(nextId_++)),
                                   GetModuleHandleW(nullptr), nullptr);
  SendMessageW(bound->control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  if (!name.empty()) Names()[bound->control] = name;
  bound_.push_back(std::move(bound));
  return *bound_.back();
}

MainWindow::Bound* MainWindow::BoundTo(HWND control) {
  for (const auto& b : bound_)
    if (b->control == control) return b.get();
  return nullptr;
}

void MainWindow::Act(const std::function<void(ControlCentre&)>& action) {
  // Dropped when no model is attached, or while a render is setting controls.
  if (centre_ == nullptr || rendering_) return;
  action(*centre_);
  Render();
}

HWND MainWindow::Control(const std::string& name) const {
  for (const auto& [control, n] : Names())
    if (n == name && GetParent(control) == window_) return control;
  return nullptr;
}

// Controls without an entry in Colours report the system defaults that the CTLCOLOR handling
// leaves in place.
COLORREF MainWindow::TextColour(HWND control) const {
  const auto it = Colours().find(control);
  return it == Colours().end() ? GetSysColor(COLOR_WINDOWTEXT) : it->second.text;
}

COLORREF MainWindow::FillColour(HWND control) const {
  const auto it = Colours().find(control);
  return it == Colours().end() ? GetSysColor(COLOR_BTNFACE) : it->second.fill;
}

bool MainWindow::MainFormVisible() const {
  // In the tray counts as visible: only a closed window is not.
  return !closing_;
}

void MainWindow::BringToFront() {
  ShowWindow(window_, IsIconic(window_) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(window_);
}

void MainWindow::ShowForAlarm() {
  // Shown without taking the keyboard: what the user types belongs to their program.
  ShowWindow(window_, IsIconic(window_) ? SW_SHOWNOACTIVATE : SW_SHOWNA);
  // Raises the window without activating it; MarkUrgent then flashes the taskbar button.
  SetWindowPos(window_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  MarkUrgent();
}

void MainWindow::ShowHelp(int context) {
  if (onHelp) onHelp(context);
}

void MainWindow::StatusBarChanged(const std::string& text) {
  SetText(statusBar_, text);
}

void MainWindow::MarkUrgent() {
  // Flashes the taskbar button until the window comes to the foreground.
  FLASHWINFO flash{sizeof flash, window_, FLASHW_TRAY | FLASHW_TIMERNOFG, 0, 0};
  FlashWindowEx(&flash);
}

void MainWindow::Quit() {
  // Set before WM_CLOSE is posted, so CloseQuery skips the keep-or-quit question.
  quitting_ = true;
  PostMessageW(window_, WM_CLOSE, 0, 0);
}

void MainWindow::HideToTray() {
  ShowWindow(window_, SW_HIDE);
}

void MainWindow::CloseQuery() {
  // The question is asked only on a user's close: not when quitting, and not after the window has
  // already closed.
  if (centre_ != nullptr && !closing_ && !quitting_) {
    switch (centre_->FormCloseQuery()) {
      case ControlCentre::CloseAnswer::kKeepInTray:
        HideToTray();
        return;
      case ControlCentre::CloseAnswer::kStay:
        return;
      case ControlCentre::CloseAnswer::kQuit:
        break;
    }
  }
  // FormClose runs once, since closing_ is set right after; a later close goes straight to hiding.
  if (centre_ != nullptr && !closing_) centre_->FormClose();
  closing_ = true;
  ShowWindow(window_, SW_HIDE);
  if (onClosed) onClosed();
}

LRESULT CALLBACK MainWindow::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
    // The pointer passed to CreateWindowExW is stored here, the first message a window gets, so
    // later messages find their object.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages that arrive before the constructor has window_ set, or for a window with no stored
  // object, get default handling.
  if (self == nullptr || self->window_ == nullptr) return DefWindowProcW(window, message, w, l);
  return self->Handle(message, w, l);
}

LRESULT MainWindow::Handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_SIZE:
      // Minimising hides the window to the tray; the program keeps working as before.
      if (w == SIZE_MINIMIZED) {
        HideToTray();
        return 0;
      }
      // statusBar_ is null until Build has run, so a WM_SIZE during construction skips Layout.
      if (statusBar_ != nullptr) Layout();
      return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
      // An editable box's field asks through the box.
      auto it = Colours().find(reinterpret_cast<HWND>(l));
      if (it == Colours().end()) it = Colours().find(GetParent(reinterpret_cast<HWND>(l)));
      if (it == Colours().end()) break;
      HDC dc = reinterpret_cast<HDC>(w);
      SetTextColor(dc, it->second.text);
      SetBkColor(dc, it->second.fill);
      // The returned brush paints the control's background in its fill colour.
      return reinterpret_cast<LRESULT>(BrushOf(it->second.fill));
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(l);
      if (header->hwndFrom == tabs_ && header->code == TCN_SELCHANGE)
        ShowPage(static_cast<int>(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0)));
      return 0;
    }
    case WM_COMMAND:
      if (LOWORD(w) == kCancelShutdownId && HIWORD(w) == BN_CLICKED && centre_ != nullptr) {
        centre_->CancelShutdownClick();
        Render();
      } else if (Bound* b = BoundTo(reinterpret_cast<HWND>(l)); b != nullptr && b->notified) {
        // WM_COMMAND passes the control's notification code in the high word.
        if (!rendering_) b->notified(HIWORD(w));
      }
      return 0;
    case WM_HSCROLL:
      if (Bound* b = BoundTo(reinterpret_cast<HWND>(l)); b != nullptr && b->notified) {
        // For scroll bars and trackbars the scroll code is in the low word.
        if (!rendering_) b->notified(LOWORD(w));
      }
      return 0;
    case WM_HELP:
      // F1 wherever the focus is: the help at the page shown.
      if (centre_ != nullptr) centre_->HelpKeyReleased();
      // Returning TRUE marks the help request as handled, so it goes no further.
      return TRUE;
    case WM_CLOSE:
      CloseQuery();
      return 0;
    // The session ends (log-off, shut-down): no question, and the close sequence still reaches
    // the unit before Windows ends the program.
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (w != FALSE) {
        // Quitting skips the question, so the session's end always takes the close path through
        // FormClose.
        quitting_ = true;
        CloseQuery();
      }
      return 0;
    default:
      break;
  }
  // Messages that are not handled, including the CTLCOLOR case with no colour entry, get default
  // handling.
  return DefWindowProcW(window_, message, w, l);
}

}  // namespace glacien::unitpanel::win32
