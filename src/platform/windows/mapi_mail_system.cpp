/*
 * Drives the mail client's Simple MAPI. Load resolves the three entry points from the library,
 * Logon opens a session kept in session_, SendMail hands over one message with one recipient and
 * one attachment in that session, and Logoff ends it. Each call checks its own entry point, so a
 * partly loaded library fails only the calls whose entry point it lacks. All text goes from UTF-8
 * to the ANSI code page first, since these entry points take char strings.
 */
#include "platform/windows/mapi_mail_system.h"

#include <mapi.h>

#include <filesystem>

#include "platform/windows/wide_text.h"

namespace glacien::platform {

namespace {

// The ANSI text and whether every character made it.
std::pair<std::string, bool> ToAnsi(const std::wstring& wide) {
  if (wide.empty()) return {std::string(), true};
  BOOL lost = FALSE;
  const int size = static_cast<int>(wide.size());
  // The first call only measures; the second fills the sized string and sets `lost` when a
  // character had no ANSI form and was replaced.
  const int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, &lost);
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), size, text.data(), length, nullptr, &lost);
  return {text, lost == FALSE};
}

}  // namespace

std::string AnsiText(const std::string& utf8) {
  return ToAnsi(Widen(utf8)).first;
}

std::string AnsiPath(const std::string& utf8) {
  const std::wstring wide = Widen(utf8);
  auto [text, whole] = ToAnsi(wide);
  if (whole) return text;
  // A path with characters the code page lacks is tried by its short name; with no short name to
  // be had, the lossy text is returned as it is.
  const DWORD length = GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (length == 0) return text;
  std::wstring shortName(length, L'\0');
  // The second call returns the length without the terminator, which trims the buffer that had
  // room for it.
  shortName.resize(GetShortPathNameW(wide.c_str(), shortName.data(), length));
  return ToAnsi(shortName).first;
}

MapiMailSystem::MapiMailSystem(std::wstring library) : library_(std::move(library)) {}

std::vector<std::string> MapiMailSystem::Load() {
  module_ = LoadLibraryW(library_.c_str());
  // Without the library no entry point is looked up and every pointer stays null, so every later
  // call fails with kFailure or does nothing.
  if (module_ == nullptr) return {"Unable to find MAPI32 Library"};
  sendMail_ = GetProcAddress(module_, "MAPISendMail");
  logon_ = GetProcAddress(module_, "MAPILogon");
  logoff_ = GetProcAddress(module_, "MAPILogoff");
  std::vector<std::string> missing;
  if (sendMail_ == nullptr) missing.push_back("Unable to find MAPISendMail");
  if (logon_ == nullptr) missing.push_back("Unable to find MAPILogon");
  if (logoff_ == nullptr) missing.push_back("Unable to find MAPILogoff");
  return missing;
}

int32_t MapiMailSystem::Logon(bool allowUserInterface) {
  if (logon_ == nullptr) return unitpanel::mail::kFailure;
  const auto logon = reinterpret_cast<LPMAPILOGON>(reinterpret_cast<void*>(logon_));
  LHANDLE session = 0;
  // The handle is kept only on success; on failure the previous session, or 0, stays and SendMail
  // uses it.
  const ULONG rc = logon(0, nullptr, nullptr, allowUserInterface ? MAPI_LOGON_UI : 0, 0, &session);
  if (rc == SUCCESS_SUCCESS) session_ = session;
  return static_cast<int32_t>(rc);
}

unitpanel::MailResult MapiMailSystem::SendMail(const unitpanel::MailMessage& message) {
  if (sendMail_ == nullptr) return {unitpanel::mail::kFailure, {}};
  // The mail client opens the log by its name: a link or a junction planted in its place would
  // attach another file, so only a plain file is handed over. (The attributes of a link are its
  // own; they are not followed.)
  const DWORD attributes = GetFileAttributesW(Widen(message.attachmentPath).c_str());
  // A missing file or folder is reported as not found; any other failure, such as denied access,
  // as an open failure.
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return {error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                ? unitpanel::mail::kAttachmentNotFound
                : unitpanel::mail::kAttachmentOpenFailure,
            {}};
  }
  if ((attributes &
       (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
    return {unitpanel::mail::kAttachmentOpenFailure, {}};
  const auto send = reinterpret_cast<LPMAPISENDMAIL>(reinterpret_cast<void*>(sendMail_));
  // These strings live until the send returns, so the raw pointers the MAPI structures take into
  // them stay valid for the call.
  std::string subject = AnsiText(message.subject);
  std::string note = AnsiText(message.noteText);
  std::string name = AnsiText(message.recipientName);
  std::string address = AnsiText(message.recipientAddress);
  std::string path = AnsiPath(message.attachmentPath);
  std::string fileName = AnsiText(message.attachmentName);

  MapiRecipDesc recipient{};
  recipient.ulRecipClass = MAPI_TO;
  recipient.lpszName = name.data();
  recipient.lpszAddress = address.data();
  MapiFileDesc file{};
  // -1 leaves the attachment's place to the client instead of a position in the note text.
  file.nPosition = static_cast<ULONG>(-1);
  file.lpszPathName = path.data();
  file.lpszFileName = fileName.data();
  MapiMessage mail{};
  mail.lpszSubject = subject.data();
  mail.lpszNoteText = note.data();
  mail.nRecipCount = 1;
  mail.lpRecips = &recipient;
  mail.nFileCount = 1;
  mail.lpFiles = &file;
  // The MAPI return code goes back unchanged.
  return {static_cast<int32_t>(send(session_, 0, &mail, 0, 0)), {}};
}

void MapiMailSystem::Logoff() {
  if (logoff_ == nullptr) return;
  const auto logoff = reinterpret_cast<LPMAPILOGOFF>(reinterpret_cast<void*>(logoff_));
  logoff(session_, 0, 0, 0);
  // Reset so a later SendMail without a new Logon does not use the ended session.
  session_ = 0;
}

}  // namespace glacien::platform
