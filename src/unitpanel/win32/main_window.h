#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <string>

#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/shell.h"

namespace glacien::unitpanel::win32 {

// The control centre's window in Win32: the page tabs, the status bar and the pages, each
// rendering its part of the core's form model and forwarding its events to the core's handlers.
// So far it has the System page; Setup, Display and Misc. show their tabs only.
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
};

}  // namespace glacien::unitpanel::win32
