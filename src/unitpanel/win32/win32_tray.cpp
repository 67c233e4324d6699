/*
 * Keeps one notification-area icon alive through a hidden top-level window that receives the
 * icon's callback messages and Explorer's restart notice. Six icons are drawn at construction, and
 * the one shown changes only through SetImage. SetImage is driven either by the 300 ms timer that
 * alternates images 0 and 1 while animating, or by ShowImage0, which works out the still image
 * from the latest state and the no-unit flag. Every shell call goes through notify_, so tests can
 * record the calls. The right-click menu is rebuilt from `menu` each time it opens, and
 * offerCancel_ decides whether a click on a balloon cancels or opens.
 */
#include "unitpanel/win32/win32_tray.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cwchar>

#include "common/win32/wide_text.h"

namespace glacien::unitpanel::win32 {

namespace {
constexpr UINT kIconId = 1;
constexpr int kAnimateIntervalMs = 300;
// Menu commands are numbered from here, so TrackPopupMenu's 0 for a dismissed menu can never match
// an entry.
constexpr UINT kFirstMenuId = 1000;
constexpr wchar_t kClassName[] = L"GlacienTray";
// Under a balloon of the count-down, which has no button of its own.
constexpr const char* kClickToCancel = "Click here to cancel the shutdown.";

// A round badge of one colour on a transparent square, struck through for a cancel that holds.
HICON MakeIcon(COLORREF colour, bool struck) {
  constexpr int kSize = 16;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = kSize;
  // A negative height makes the DIB top-down, so row y of the pixel array is row y on screen.
  header.bV5Height = -kSize;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colourBitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                          DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  auto* pixels = static_cast<uint32_t*>(bits);
  // Sets full alpha and moves the COLORREF's channels into the 0xAARRGGBB layout the masks above
  // declare. A pixel left at 0 is fully transparent.
  const uint32_t fill =
      0xFF000000u | (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // A centre and radius of 7.5 fit the disc exactly inside the 16-pixel square. Pixel (7,1)
      // gives 0.25 + 42.25 = 42.5 ≤ 56.25 and is filled, while (7,0) gives 56.5 and stays clear.
      const double dx = x - 7.5, dy = y - 7.5;
      uint32_t pixel = dx * dx + dy * dy <= 7.5 * 7.5 ? fill : 0;
      // The strike is a band three pixels wide running from the top-left to the bottom-right,
      // painted only over the disc.
      if (struck && pixel != 0 && std::abs(x - y) <= 1) pixel = 0xFFFFFFFFu;
      pixels[y * kSize + x] = pixel;
    }
  }
  // CreateIconIndirect requires a mask bitmap, but with a 32-bit colour bitmap the alpha channel
  // decides what shows.
  HBITMAP mask = CreateBitmap(kSize, kSize, 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colourBitmap;
  info.hbmMask = mask;
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(colourBitmap);
  DeleteObject(mask);
  return icon;
}

// Copies as much of `text` as fits, with its terminating NUL.
template <size_t N>
void CopyTo(wchar_t (&field)[N], const std::wstring& text) {
  // N - 1 leaves room for the terminator. For example, a 200-character text copied into a
  // 128-element field keeps its first 127 characters.
  const size_t length = std::min(text.size(), N - 1);
  std::wmemcpy(field, text.data(), length);
  field[length] = L'\0';
}
}  // namespace

Win32Tray::Win32Tray(TimerService& timers, NotifyIcon notify) : notify_(std::move(notify)) {
  if (!notify_) {
    notify_ = [](DWORD message, const NOTIFYICONDATAW& data) {
      return Shell_NotifyIconW(message, const_cast<NOTIFYICONDATAW*>(&data)) != FALSE;
    };
  }
  // The class is registered once per process, however many trays are made. A failed registration
  // shows up only as CreateWindowExW failing.
  static const bool registered = [] {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = &Win32Tray::WindowProc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = kClassName;
    return RegisterClassExW(&c) != 0;
  }();
  (void)registered;
  // A top-level window that is never shown: Explorer's "TaskbarCreated" goes to top-level
  // windows only.
  window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                            nullptr, GetModuleHandleW(nullptr), this);
  taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
  const COLORREF red = RGB(0xD0, 0x20, 0x20);
  // The order here is the index that image() reports. Entries 1 and 4 share a colour because 1 is
  // the second half of the blink and 4 is the still critical image.
  icons_ = {MakeIcon(RGB(0x1E, 0x6F, 0xC8), false),
            MakeIcon(red, false),
            MakeIcon(RGB(0x80, 0x80, 0x80), false),
            MakeIcon(RGB(0xE5, 0x67, 0x01), false),
            MakeIcon(red, false),
            MakeIcon(red, true)};
  // While the timer is enabled it flips between images 0 and 1 and ignores state and no-unit,
  // until SetAnimate(false) restores the still image.
  animation_ = timers.CreateTimer([this] { SetImage(image_ == 0 ? 1 : 0); });
  animation_->SetInterval(Millis(kAnimateIntervalMs));
  Add();
}

Win32Tray::~Win32Tray() {
  // The timer is stopped first, so no SetImage can run against an icon that is being removed.
  animation_.reset();
  notify_(NIM_DELETE, Data(0));
  if (window_ != nullptr) DestroyWindow(window_);
  for (HICON icon : icons_) DestroyIcon(icon);
}

NOTIFYICONDATAW Win32Tray::Data(UINT flags) const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = kIconId;
  data.uFlags = flags;
  return data;
}

void Win32Tray::Add() {
  NOTIFYICONDATAW data = Data(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
  data.uCallbackMessage = kCallbackMessage;
  // Add uses the current image and hint, so the re-add after an Explorer restart shows what was
  // there before.
  data.hIcon = icons_[image_];
  CopyTo(data.szTip, hint_);
  notify_(NIM_ADD, data);
  // The version is set after the add, and it decides how WindowProc reads l and w.
  data.uVersion = NOTIFYICON_VERSION_4;
  notify_(NIM_SETVERSION, data);
}

void Win32Tray::SetImage(int image) {
  image_ = image;
  NOTIFYICONDATAW data = Data(NIF_ICON);
  data.hIcon = icons_[image_];
  notify_(NIM_MODIFY, data);
}

void Win32Tray::ShowState(TrayState state) {
  state_ = state;
  if (!animation_->Enabled()) ShowImage0();
}

void Win32Tray::SetAnimate(bool on) {
  if (on == animation_->Enabled()) return;
  animation_->SetEnabled(on);
  if (!on) ShowImage0();
}

void Win32Tray::ShowImage0() {
  int still = 0;
  // No unit wins over any state, and a normal state with a unit shows image 0. For example,
  // kCritical gives 2 with noUnit_ set and 4 without it.
  if (noUnit_)
    still = 2;
  else if (state_ == TrayState::kWarning)
    still = 3;
  else if (state_ == TrayState::kCritical)
    still = 4;
  else if (state_ == TrayState::kCancelledCritical)
    still = 5;
  SetImage(still);
}

void Win32Tray::ShowNoUnit(bool noUnit) {
  noUnit_ = noUnit;
  if (!animation_->Enabled()) ShowImage0();
}

void Win32Tray::SetHint(const std::string& hint) {
  hint_ = Widen(hint);
  NOTIFYICONDATAW data = Data(NIF_TIP | NIF_SHOWTIP);
  CopyTo(data.szTip, hint_);
  notify_(NIM_MODIFY, data);
}

void Win32Tray::Show(const std::string& summary, const std::string& body, bool offerCancel,
                     bool critical) {
  offerCancel_ = offerCancel;
  NOTIFYICONDATAW data = Data(NIF_INFO);
  CopyTo(data.szInfoTitle, Widen(summary));
  CopyTo(data.szInfo, Widen(offerCancel ? body + "\n" + kClickToCancel : body));
  data.dwInfoFlags = critical ? NIIF_ERROR : NIIF_WARNING;
  notify_(NIM_MODIFY, data);
}

void Win32Tray::Withdraw() {
  // Cleared so that a later click on a balloon opens the window instead of cancelling the
  // shutdown.
  offerCancel_ = false;
  // An empty text takes the balloon away.
  notify_(NIM_MODIFY, Data(NIF_INFO));
}

void Win32Tray::Choose(const std::vector<MenuItem>& items, size_t index) {
  if (index < items.size() && items[index].command) items[index].command();
}

void Win32Tray::ShowMenu(POINT at) {
  if (!menu) return;
  // The list is requested anew each time, so entries such as the cancel follow the current state.
  // It stays alive until the chosen command has run.
  const std::vector<MenuItem> items = menu();
  HMENU popup = CreatePopupMenu();
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].text.empty()) {
      AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    // Entry i gets the id kFirstMenuId + i, and separators count toward i. With Open, Cancel, a
    // separator and Exit, Exit gets 1003 and maps back to index 3.
    AppendMenuW(popup, MF_STRING | (items[i].checked ? MF_CHECKED : 0),
                kFirstMenuId + static_cast<UINT>(i), Widen(items[i].text).c_str());
  }
  // The menu closes when the user clicks elsewhere only if its window is in the foreground.
  SetForegroundWindow(window_);
  // TPM_RETURNCMD makes TrackPopupMenu return the chosen id instead of posting WM_COMMAND, and it
  // returns 0 when the menu is dismissed.
  const UINT chosen = static_cast<UINT>(TrackPopupMenu(
      popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, window_, nullptr));
  DestroyMenu(popup);
  if (chosen >= kFirstMenuId) Choose(items, chosen - kFirstMenuId);
}

LRESULT CALLBACK Win32Tray::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  // The `this` passed to CreateWindowExW is stored when the first message carrying it arrives.
  // Messages that come earlier find null and get default handling.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Tray*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, w, l);
  // The check for 0 stops a failed RegisterWindowMessageW from matching an unrelated message.
  if (message == self->taskbarCreated_ && message != 0) {
    self->Add();
    return 0;
  }
  if (message != kCallbackMessage) return DefWindowProcW(window, message, w, l);
  // Version 4: the event in the low word of l, the anchor point in w.
  switch (LOWORD(l)) {
    case WM_CONTEXTMENU:
      // The coordinates are cast to short because they can be negative on monitors left of or
      // above the primary one.
      self->ShowMenu(POINT{static_cast<short>(LOWORD(w)), static_cast<short>(HIWORD(w))});
      break;
    case NIN_SELECT:
    case NIN_KEYSELECT:
    case WM_LBUTTONDBLCLK:
      if (self->onOpen) self->onOpen();
      break;
    case NIN_BALLOONUSERCLICK:
      if (self->offerCancel_) {
        if (self->onCancelShutdown) self->onCancelShutdown();
      } else if (self->onOpen) {
        self->onOpen();
      }
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace glacien::unitpanel::win32
