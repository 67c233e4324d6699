#include "platform/windows/shell_launcher.h"

#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include "platform/windows/wide_text.h"

namespace glacien::platform {

namespace {

bool Open(const wchar_t* program, const std::wstring& parameters, DWORD& error) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // No message box of the shell's own: the caller reports the failure in the program's words.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = program;
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExW(&info)) return true;
  error = GetLastError();
  return false;
}

}  // namespace

std::string ShellLauncher::OpenInViewer(const std::string& file) {
  const std::wstring wide = Widen(file);
  DWORD error = 0;
  if (Open(wide.c_str(), {}, error)) return {};
  if (error == ERROR_NO_ASSOCIATION && Open(L"notepad.exe", L"\"" + wide + L"\"", error)) return {};
  return "The viewer could not be started for " + file + ": " + SystemMessage(error);
}

}  // namespace glacien::platform
