/*
 * Shows the program's UTF-8 texts through the Win32 message box, the task dialog and the open-file
 * dialog, widening each to UTF-16 first. A blocking message box belongs to the owner window. In
 * non-blocking mode each message gets a detached thread, and the texts on screen are kept in a set
 * shared with those threads; each thread clears its text when its box closes. The task dialog is
 * looked up in comctl32 at run time, and Choose answers -1 without it.
 */
#include "common/win32/win32_dialogs.h"

#include "common/win32/wide_text.h"

#include <commctrl.h>
#include <commdlg.h>

#include <cwchar>
#include <thread>

namespace glacien {

namespace {
constexpr int kFirstChoiceId = 100;
using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// Only version 6 of the common controls has the task dialog: looked up, so that the program
// still starts where an older one is loaded.
TaskDialogIndirectFunction TaskDialogEntry() {
  // A comctl32 that is already loaded is used as it is; only when none is loaded is it loaded
  // here, and it then stays loaded.
  HMODULE module = GetModuleHandleW(L"comctl32.dll");
  if (module == nullptr) module = LoadLibraryW(L"comctl32.dll");
  if (module == nullptr) return nullptr;
  return reinterpret_cast<TaskDialogIndirectFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "TaskDialogIndirect")));
}
}  // namespace

size_t Win32Dialogs::OpenMessages() {
  std::lock_guard lock(open_->mutex);
  return open_->texts.size();
}

void Win32Dialogs::ShowMessage(const std::string& text) {
  if (!nonBlocking_) {
    MessageBoxW(owner_, Widen(text).c_str(), Widen(title_).c_str(), MB_OK);
    return;
  }
  {
    std::lock_guard lock(open_->mutex);
    // A text already in the set is on screen, so the call does nothing and repeated failures show
    // a single box.
    if (!open_->texts.insert(text).second) return;
  }
  // Without an owner: a box owned by the window would hold up the window's thread.
  std::thread([open = open_, text, title = title_] {
    MessageBoxW(nullptr, Widen(text).c_str(), Widen(title).c_str(), MB_OK | MB_SETFOREGROUND);
    std::lock_guard lock(open->mutex);
    // Erased only after the box closes, so the same text may be shown again later.
    open->texts.erase(text);
  }).detach();
}

bool Win32Dialogs::Confirm(const std::string& title, const std::string& text) {
  // Only OK counts: Cancel or closing the box gives false.
  return MessageBoxW(owner_, Widen(text).c_str(), Widen(title).c_str(),
                     MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

int Win32Dialogs::Choose(const std::string& title, const std::string& text,
                         const std::vector<std::string>& choices) {
  const TaskDialogIndirectFunction taskDialog = TaskDialogEntry();
  // Without the task dialog the question takes its safe default, as without a window.
  if (taskDialog == nullptr) return -1;
  const std::wstring wideTitle = Widen(title);
  const std::wstring wideText = Widen(text);
  // Every label is made before any button points into one, since growing the vector afterwards
  // could move the strings the buttons point at.
  std::vector<std::wstring> labels;
  for (const std::string& c : choices) labels.push_back(Widen(c));
  std::vector<TASKDIALOG_BUTTON> buttons;
  for (size_t i = 0; i < labels.size(); ++i)
    buttons.push_back({kFirstChoiceId + static_cast<int>(i), labels[i].c_str()});
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner_;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
  config.pszWindowTitle = wideTitle.c_str();
  config.pszContent = wideText.c_str();
  config.cButtons = static_cast<UINT>(buttons.size());
  config.pButtons = buttons.data();
  int pressed = 0;
  if (FAILED(taskDialog(&config, &pressed, nullptr, nullptr))) return -1;
  // Button ids are 100 plus the index: three choices get 100 to 102, and 101 gives 1. Esc gives
  // IDCANCEL (2), so the index is -98, which falls outside the range and becomes -1.
  const int index = pressed - kFirstChoiceId;
  return index >= 0 && index < static_cast<int>(choices.size()) ? index : -1;
}

std::optional<std::string> Win32Dialogs::OpenFile(
    const std::string& title, const std::vector<std::pair<std::string, std::string>>& filter) {
  std::wstring filterText;
  for (const auto& [description, pattern] : filter) {
    // Each pair becomes "description NUL pattern NUL", and the extra NUL after the loop ends the
    // list, e.g. "Firmware (*.kfw)", NUL, "*.kfw", NUL, NUL.
    filterText += Widen(description) + L'\0' + Widen(pattern) + L'\0';
  }
  filterText += L'\0';
  const std::wstring wideTitle = Widen(title);
  std::wstring file(32768, L'\0');  // the longest path Windows knows
  OPENFILENAMEW open{};
  open.lStructSize = sizeof open;
  open.hwndOwner = owner_;
  open.lpstrFilter = filterText.c_str();
  open.lpstrFile = file.data();
  open.nMaxFile = static_cast<DWORD>(file.size());
  open.lpstrTitle = wideTitle.c_str();
  open.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileNameW(&open)) return std::nullopt;
  // The dialog leaves NULs after the path in the 32768-character buffer; cutting at the first NUL
  // keeps only the path.
  file.resize(wcslen(file.c_str()));
  return Narrow(file);
}

}  // namespace glacien
