#include "platform/windows/single_instance.h"

namespace glacien::platform {

SingleInstance::~SingleInstance() {
  if (mutex_ != nullptr) CloseHandle(mutex_);
}

bool SingleInstance::Claim(const std::wstring& mutexName, const std::wstring& windowTitle) {
  // "Local\" keeps it per session: another user's control centre is no reason to stop.
  const std::wstring name = L"Local\\" + mutexName;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  if (mutex != nullptr && !existed) {
    mutex_ = mutex;
    return true;
  }
  if (mutex != nullptr) CloseHandle(mutex);
  if (HWND window = FindWindowW(nullptr, windowTitle.c_str())) {
    if (IsIconic(window) || !IsWindowVisible(window)) ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
  }
  return false;
}

}  // namespace glacien::platform
