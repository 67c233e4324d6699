/*
 * Runs timers and posted work on the Win32 message loop of the thread that builds the runtime,
 * through a hidden message-only window whose procedure finds the object again from its user data.
 * Post queues work under a mutex and wakes the window with one private message. Timers live in a
 * TimerSchedule; Rearm keeps a single Windows timer set to the schedule's earliest due time, and
 * WM_TIMER fires them. Run pumps until the private quit message turns into WM_QUIT.
 */
#include "common/win32/win32_runtime.h"

#include <algorithm>

namespace glacien {

namespace {
constexpr UINT kWorkMessage = WM_APP + 1;
constexpr UINT kQuitMessage = WM_APP + 2;
constexpr UINT_PTR kTimerId = 1;
constexpr wchar_t kClassName[] = L"GlacienRuntime";

}  // namespace

Win32Runtime::Win32Runtime()
    : start_(std::chrono::steady_clock::now()),
      schedule_([this] { return Now(); },
                [this](std::function<void()> change) {
                  // A change from another thread is posted, so the schedule and the Windows timer
                  // are only touched on the loop's thread, in the order the changes came.
                  if (std::this_thread::get_id() != owner_) {
                    Post([this, change = std::move(change)] {
                      change();
                      Rearm();
                    });
                    return;
                  }
                  change();
                  Rearm();
                }) {
  // Registered once per process, however many runtimes are made.
  static const bool registered = [] {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = &Win32Runtime::WindowProc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = kClassName;
    return RegisterClassExW(&c) != 0;
  }();
  (void)registered;
  // A message-only window: never shown, but its messages are dispatched by every loop of the
  // thread, a modal one included.
  window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), this);
}

Win32Runtime::~Win32Runtime() {
  if (window_ != nullptr) DestroyWindow(window_);
}

LRESULT CALLBACK Win32Runtime::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
    // The `this` given to CreateWindowExW is kept in the window's user data; any message that
    // comes before it reaches DefWindowProcW.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Runtime*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, w, l);
  switch (message) {
    case kWorkMessage:
      self->RunQueued();
      return 0;
    case WM_TIMER:
      if (w == kTimerId) self->FireDueTimers();
      return 0;
    case kQuitMessage:
      PostQuitMessage(static_cast<int>(w));
      return 0;
    default:
      return DefWindowProcW(window, message, w, l);
  }
}

Millis Win32Runtime::Now() const {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - start_);
}

std::chrono::system_clock::time_point Win32Runtime::WallNow() const {
  return std::chrono::system_clock::now();
}

void Win32Runtime::Sleep(Millis duration) {
  if (duration.count() > 0) ::Sleep(static_cast<DWORD>(duration.count()));
}

void Win32Runtime::ProcessPendingEvents() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Left for Run, which ends on it.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // Runs the queued work and the due timers now rather than waiting for their messages, e.g. a
  // timer due before the Windows timer's next tick.
  RunQueued();
  FireDueTimers();
}

std::unique_ptr<Timer> Win32Runtime::CreateTimer(std::function<void()> onTimeout) {
  return schedule_.CreateTimer(std::move(onTimeout));
}

void Win32Runtime::Post(std::function<void()> work) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    // One wake-up message stands for all the work queued before it runs.
    wake = !wakePosted_;
    // E.g. three Posts before the loop runs send one message, and RunQueued runs all three.
    wakePosted_ = true;
  }
  if (wake) PostMessageW(window_, kWorkMessage, 0, 0);
}

void Win32Runtime::RunQueued() {
  // Only what is in hand now: work posted meanwhile gets a message of its own.
  std::deque<std::function<void()>> work;
  {
    std::lock_guard lock(mutex_);
    work.swap(queue_);
    // Cleared under the lock before the work runs, so a Post made from within that work sends a
    // fresh message.
    wakePosted_ = false;
  }
  for (auto& w : work) w();
}

void Win32Runtime::FireDueTimers() {
  while (schedule_.FireNextDue(Now())) {
  }
  Rearm();
}

void Win32Runtime::Rearm() {
  const auto due = schedule_.NextDue();
  if (!due) {
    KillTimer(window_, kTimerId);
    return;
  }
  // E.g. a timer due at 1500 ms with now at 1000 ms gives a wait of 500 ms, and a due time already
  // past gives 0. The cap keeps the value within the UINT that SetTimer takes.
  const auto wait = std::max<Millis::rep>(0, (*due - Now()).count());
  // USER_TIMER_MINIMUM is 10 ms; a timer due earlier fires at the next chance.
  SetTimer(window_, kTimerId, static_cast<UINT>(std::min<Millis::rep>(wait, 0x7FFFFFFF)), nullptr);
}

int Win32Runtime::Run() {
  MSG message;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    // GetMessageW returns 0 on WM_QUIT, whose wParam holds Quit's code, and -1 on an error.
    if (got == 0) return static_cast<int>(message.wParam);
    if (got < 0) return -1;
    if (dialogWindow_ != nullptr && IsDialogMessageW(dialogWindow_, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void Win32Runtime::Quit(int code) {
  // Posted rather than calling PostQuitMessage here, which acts only on the calling thread's
  // queue; this way it runs on the loop's thread, whatever thread called Quit.
  PostMessageW(window_, kQuitMessage, static_cast<WPARAM>(code), 0);
}

}  // namespace glacien
