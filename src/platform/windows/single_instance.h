#pragma once

#include <windows.h>

#include <string>

namespace glacien::platform {

// One control centre per user session: the first start holds a named mutex; a later start finds
// the running window by its title, restores it from the tray or the task bar and brings it to
// the front, and ends.
class SingleInstance {
 public:
  SingleInstance() = default;
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this process is the first; otherwise the running window (if any) was restored.
  bool Claim(const std::wstring& mutexName, const std::wstring& windowTitle);

 private:
  HANDLE mutex_ = nullptr;
};

}  // namespace glacien::platform
