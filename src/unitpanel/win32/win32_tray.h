#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "unitpanel/core/shell.h"
#include "unitpanel/core/system_ports.h"

namespace glacien::unitpanel::win32 {

// The notification-area icon of the Win32 window and its balloon notifications, over
// Shell_NotifyIcon (version 4). The icon is added again when Explorer restarts. Texts are UTF-8.
class Win32Tray final : public TrayIcon, public AlarmNotifier {
 public:
  // The message the icon's events come back as, to window().
  static constexpr UINT kCallbackMessage = WM_APP + 10;
  // Shell_NotifyIconW, or a stand-in that records the calls in tests.
  using NotifyIcon = std::function<bool(DWORD message, const NOTIFYICONDATAW& data)>;
  // A tray menu entry; `command` runs on the GUI thread when it is chosen.
  struct MenuItem {
    std::string text;  // empty: a separator
    std::function<void()> command;
    bool checked = false;
  };

  explicit Win32Tray(TimerService& timers, NotifyIcon notify = {});
  ~Win32Tray() override;
  Win32Tray(const Win32Tray&) = delete;
  Win32Tray& operator=(const Win32Tray&) = delete;

  // TrayIcon
  void ShowState(TrayState state) override;
  void SetAnimate(bool on) override;
  void ShowImage0() override;
  void ShowNoUnit(bool noUnit) override;
  void SetHint(const std::string& hint) override;

  // AlarmNotifier: a balloon; while a count-down runs, a click on it cancels the shutdown.
  void Show(const std::string& summary, const std::string& body, bool offerCancel,
            bool critical) override;
  void Withdraw() override;

  // A click (or Enter) on the icon, and a click on a balloon that offers no cancel.
  std::function<void()> onOpen;
  // A click on the balloon of a count-down.
  std::function<void()> onCancelShutdown;
  // The menu as it is to be shown now (the right mouse button, or the menu key).
  std::function<std::vector<MenuItem>()> menu;

  HWND window() const { return window_; }
  // Which of the images shows: 0 blue, 1 red (the other half of the blink), 2 grey (no unit),
  // 3 orange, 4 red, 5 red struck through.
  int image() const { return image_; }
  // Runs the menu entry as if chosen (the test's way past the menu's own loop).
  void Choose(const std::vector<MenuItem>& items, size_t index);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
  NOTIFYICONDATAW Data(UINT flags) const;
  void Add();
  void SetImage(int image);
  void ShowMenu(POINT at);

  NotifyIcon notify_;
  HWND window_ = nullptr;
  UINT taskbarCreated_ = 0;
  std::array<HICON, 6> icons_{};
  std::unique_ptr<Timer> animation_;
  int image_ = 0;
  TrayState state_ = TrayState::kNormal;
  bool noUnit_ = false;
  std::wstring hint_;
  bool offerCancel_ = false;
};

}  // namespace glacien::unitpanel::win32
