#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/shell.h"
#include "unitpanel/win32/history_chart.h"

namespace glacien::unitpanel::win32 {

// The control centre's window in Win32: the page tabs, the status bar and the pages, each
// rendering its part of the core's form model and forwarding its events to the core's handlers.
class MainWindow final : public Shell {
 public:
  MainWindow();
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The core is made with this window as its shell, then attached.
  void Attach(ControlCentre& centre);
  // Draws the model anew; a control is only touched where its text, colour or visibility changed.
  void Render();

  HWND window() const { return window_; }
  // The control that shows a field of the model, by the field's name ("Temp1", "SystemStatPanel",
  // "CancelShutdownButton", "StatusBar", "Tabs"); null for none.
  HWND Control(const std::string& name) const;
  // The History page's chart as last laid out, and the load graph's points as last drawn.
  const HistoryChart& historyChart() const { return historyChart_; }
  const std::deque<int>& loadGraphPoints() const { return loadPoints_; }
  // The colours a control is drawn in now.
  COLORREF TextColour(HWND control) const;
  COLORREF FillColour(HWND control) const;

  // Shell
  bool MainFormVisible() const override;
  void BringToFront() override;
  void ShowForAlarm() override;
  void ShowHelp(int context) override;
  void StatusBarChanged(const std::string& text) override;
  void ModelChanged() override { Render(); }
  void ReportProblem(const std::string& text) override { StatusBarChanged(text); }
  void MarkUrgent() override;
  void Quit() override;

  // Opens the help file at a context (0 for its contents).
  std::function<void(int context)> onHelp;
  // After the close sequence: the front end ends its loop.
  std::function<void()> onClosed;
  // The Misc. page's "Send report" (the mail system is the front end's).
  std::function<void()> onReport;

 private:
  struct PanelControl {
    HWND control = nullptr;
    bool badge = false;  // a state in a filled badge
  };
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);
  void Build();
  void Layout();
  void ShowPage(int page);
  HWND Make(const wchar_t* type, DWORD style, int id = 0);
  void RenderPanel(PanelControl& p, const Panel& panel);
  void CloseQuery();
  void HideToTray();

  // A control of the Setup, Display or Misc. page, bound to its part of the model. Its place is
  // counted from the page's corner.
  struct Place {
    int x, y, w, h;
  };
  struct Bound {
    HWND control = nullptr;
    int page = 0;
    Place place{};
    // Shown on its page while this holds (always when empty).
    std::function<bool(const FormModel&)> shown;
    std::function<void(const FormModel&)> render;
    // The control's notification (WM_COMMAND's code, WM_HSCROLL's request).
    std::function<void(int code)> notified;
  };
  Bound& Bind(const wchar_t* type, DWORD style, int page, Place place, const std::string& name,
              DWORD extended = 0);
  // The core's handler of a user's action, then a redraw.
  void Act(const std::function<void(ControlCentre&)>& action);
  using ComboOf = std::function<ComboBox&(FormModel&)>;
  using CoreHandler = std::function<void(ControlCentre&)>;
  void AddGroup(int page, Place place, const Group WindowTexts::*model);
  void AddLabel(int page, Place place, const std::string& name,
                std::function<const Label&(const FormModel&)> model, bool wrap = false);
  void AddPanel(int page, Place place, const std::string& name,
                std::function<const Panel&(const FormModel&)> model, DWORD align);
  // A list (typed text chooses nothing) or, `editable`, a box to type into as well. `items`,
  // where given, says how the entries read.
  void AddCombo(int page, Place place, const std::string& name, ComboOf model, CoreHandler handler,
                bool editable = false,
                std::function<std::string(const ControlCentre&, int)> items = {});
  // A number field with its arrows and the unit after it.
  void AddSpin(int page, Place place, const std::string& name,
               std::function<SpinEdit&(FormModel&)> model, CoreHandler handler);
  void AddTrackBar(int page, Place place, const std::string& name,
                   std::function<TrackBar&(FormModel&)> model, CoreHandler handler);
  void AddButton(int page, Place place, const std::string& name,
                 std::function<std::string(const FormModel&)> caption, std::function<void()> click,
                 std::function<bool(const FormModel&)> shown = {});
  void AddRadio(int page, Place place, const std::string& name, bool first,
                std::function<RadioButton&(FormModel&)> model,
                std::function<RadioButton&(FormModel&)> other, CoreHandler handler);
  void BuildSetupPage();
  void BuildDisplayPage();
  void BuildMiscPage();
  void RenderBound();
  Bound* BoundTo(HWND control);

  HWND window_ = nullptr;
  HWND tabs_ = nullptr;
  HWND statusBar_ = nullptr;
  HFONT font_ = nullptr;
  HFONT bold_ = nullptr;
  ControlCentre* centre_ = nullptr;
  bool closing_ = false;
  bool quitting_ = false;

  // System page
  HWND overallGroup_ = nullptr, temperaturesGroup_ = nullptr, fansGroup_ = nullptr;
  HWND statusLabel_ = nullptr, cpuSpeedLabel_ = nullptr, cpuLoadLabel_ = nullptr;
  HWND cancelShutdown_ = nullptr;
  PanelControl systemStat_, countDown_, cpuSpeed_;
  std::array<HWND, 5> rowLabel_{};
  std::array<PanelControl, 5> showSensor_, temp_, tempStat_;
  PanelControl fan1Label_, fan2Label_, fanRpm1_, fanRpm2_, fan1Status_, fan2Status_;

  // Drawn with GDI: the load graph on the System page, the History page's chart.
  HWND MakeCanvas(std::function<void(HDC, RECT)> paint);
  void RenderHistory();
  HWND loadGraph_ = nullptr, history_ = nullptr;
  std::deque<int> loadPoints_;
  HistoryChart historyChart_;
  std::string historyDrawn_;

  // Setup, Display and Misc.
  std::vector<std::unique_ptr<Bound>> bound_;
  int nextId_ = 100;
  // A redraw sets texts, which the controls announce as changes: those are not the user's.
  bool rendering_ = false;
};

}  // namespace glacien::unitpanel::win32
