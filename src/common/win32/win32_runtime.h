#pragma once

#include <windows.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "common/clock.h"
#include "common/timer_schedule.h"

namespace glacien {

// Real time on the Win32 message loop of the thread that makes it (the GUI thread). Timers and
// posted work run as messages of a hidden window, so they go on while a message box, a menu or
// a window's move loop pumps the messages instead of Run. Post, Quit and a timer change may
// come from any thread; they are handed to the loop's thread in order.
class Win32Runtime final : public Clock, public TimerService, public EventQueue {
 public:
  Win32Runtime();
  ~Win32Runtime() override;
  Win32Runtime(const Win32Runtime&) = delete;
  Win32Runtime& operator=(const Win32Runtime&) = delete;

  Millis Now() const override;
  std::chrono::system_clock::time_point WallNow() const override;
  void Sleep(Millis duration) override;
  void ProcessPendingEvents() override;

  std::unique_ptr<Timer> CreateTimer(std::function<void()> onTimeout) override;
  void Post(std::function<void()> work) override;

  // Pumps the thread's messages until Quit; returns Quit's code. A dialog message (Tab between
  // controls) goes to the window that IsDialogMessage is given through `dialogWindow`.
  int Run();
  void Quit(int code = 0);
  // Windows whose keyboard messages go through IsDialogMessage (Tab, Enter, arrow keys).
  void SetDialogWindow(HWND window) { dialogWindow_ = window; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
  void RunQueued();
  void FireDueTimers();
  // Sets the one Windows timer to the earliest due timer of the schedule.
  void Rearm();

  std::chrono::steady_clock::time_point start_;
  std::thread::id owner_ = std::this_thread::get_id();
  HWND window_ = nullptr;
  HWND dialogWindow_ = nullptr;
  TimerSchedule schedule_;

  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool wakePosted_ = false;
};

}  // namespace glacien
