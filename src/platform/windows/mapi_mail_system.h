#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "unitpanel/core/mail_system.h"

namespace glacien::platform {

// Simple MAPI of the PC's mail client, loaded at run time. The library and the session stay
// from one report to the next; the library is never unloaded, since a mail client may keep
// threads of its own running in it.
class MapiMailSystem final : public unitpanel::MailSystem {
 public:
  // The library is found the way Windows finds DLLs, or at a full path.
  explicit MapiMailSystem(std::wstring library = L"MAPI32.DLL");

  std::vector<std::string> Load() override;
  int32_t Logon(bool allowUserInterface) override;
  unitpanel::MailResult SendMail(const unitpanel::MailMessage& message) override;
  void Logoff() override;

 private:
  std::wstring library_;
  HMODULE module_ = nullptr;
  FARPROC logon_ = nullptr;
  FARPROC sendMail_ = nullptr;
  FARPROC logoff_ = nullptr;
  ULONG_PTR session_ = 0;
};

// Text for Simple MAPI, which takes the ANSI code page: a file name that code page cannot
// hold is handed over by its short (8.3) name, which it can.
std::string AnsiText(const std::string& utf8);
std::string AnsiPath(const std::string& utf8);

}  // namespace glacien::platform
