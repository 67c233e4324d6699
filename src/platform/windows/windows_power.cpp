/*
 * Shuts the PC down and reports failures as text, an empty string meaning the request went
 * through. RequestPowerOff opens this process's token, enables the shut-down privilege and only
 * then calls the stored exitWindows_ step, stopping at the first step that fails.
 * ReadShutdownPrivilege reads the same token without changing it. A local Handle closes each token
 * on every return path.
 */
#include "platform/windows/windows_power.h"

#include <windows.h>

#include <vector>

#include "platform/windows/wide_text.h"

namespace glacien::platform {

namespace {

// Owns one token handle; null means nothing to close, and Out lets the opening call write straight
// into it.
class Handle {
 public:
  ~Handle() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  HANDLE* Out() { return &handle_; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

std::string Failure(const std::string& step) {
  // Reads the last error when called, so it must come right after the failing call, before
  // anything else can change it.
  return "The PC cannot be switched off (" + step + ": " + SystemMessage(GetLastError()) + ").";
}

}  // namespace

WindowsPower::WindowsPower()
    : WindowsPower([](unsigned flags, unsigned long reason) {
        // The default wraps the real ExitWindowsEx, turning its BOOL into the bool the step
        // returns.
        return ExitWindowsEx(flags, reason) != FALSE;
      }) {}

WindowsPower::WindowsPower(ExitWindows exitWindows) : exitWindows_(std::move(exitWindows)) {}

std::string WindowsPower::RequestPowerOff() {
  Handle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.Out()))
    return Failure("no access to the process token");
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid))
    return Failure("the shut-down privilege is unknown");
  // AdjustTokenPrivileges succeeds also when the account lacks the privilege; only the last
  // error tells.
  if (!AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr) ||
      GetLastError() == ERROR_NOT_ALL_ASSIGNED)
    return Failure("this account may not shut the PC down");
  // A planned, hardware, environment reason, as Windows records it for this shut-down.
  const unsigned long reason =
      SHTDN_REASON_MAJOR_HARDWARE | SHTDN_REASON_MINOR_ENVIRONMENT | SHTDN_REASON_FLAG_PLANNED;
  if (!exitWindows_(EWX_POWEROFF | EWX_FORCEIFHUNG, reason))
    return Failure("Windows refused the shut-down");
  return {};
}

ShutdownPrivilege ReadShutdownPrivilege() {
  ShutdownPrivilege result;
  Handle token;
  LUID shutdown{};
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Out()) ||
      !LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &shutdown))
    return result;
  DWORD size = 0;
  // This first call only learns the needed size; its failure for lack of a buffer is expected.
  GetTokenInformation(token.get(), TokenPrivileges, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (!GetTokenInformation(token.get(), TokenPrivileges, buffer.data(), size, &size)) return result;
  const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
  for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
    const LUID_AND_ATTRIBUTES& p = privileges->Privileges[i];
    // LUID has no equality operator, so both halves are compared.
    if (p.Luid.LowPart == shutdown.LowPart && p.Luid.HighPart == shutdown.HighPart) {
      result.held = true;
      // The privilege can be held yet disabled; enabling happens only in RequestPowerOff.
      result.enabled = (p.Attributes & SE_PRIVILEGE_ENABLED) != 0;
    }
  }
  return result;
}

}  // namespace glacien::platform
