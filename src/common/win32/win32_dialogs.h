#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/dialogs.h"

namespace glacien {

// Message boxes, the task dialog for choices and the file dialog of a Win32 program. Texts are
// UTF-8, as everywhere in the program.
class Win32Dialogs final : public Dialogs {
 public:
  explicit Win32Dialogs(std::string title, HWND owner = nullptr)
      : title_(std::move(title)), owner_(owner) {}
  void SetOwner(HWND owner) { owner_ = owner; }
  // Messages no longer wait for OK once the program runs: each box is shown by a thread of its
  // own, so nothing holds up the loop's timers, and a text already on screen is not shown twice.
  void SetNonBlocking(bool on) { nonBlocking_ = on; }
  size_t OpenMessages();

  void ShowMessage(const std::string& text) override;
  bool Confirm(const std::string& title, const std::string& text) override;
  // A task dialog with one button per choice; -1 when it is dismissed (Esc, the title bar).
  int Choose(const std::string& title, const std::string& text,
             const std::vector<std::string>& choices) override;

  // The file open dialog; the chosen file as UTF-8, nothing when cancelled. `filter` holds pairs
  // of a description and a pattern ("Firmware (*.kfw)", "*.kfw").
  std::optional<std::string> OpenFile(
      const std::string& title, const std::vector<std::pair<std::string, std::string>>& filter);

 private:
  std::string title_;
  HWND owner_;
  bool nonBlocking_ = false;
  // Shared with the threads of open boxes, which may outlive this object.
  struct OpenBoxes {
    std::mutex mutex;
    std::set<std::string> texts;
  };
  std::shared_ptr<OpenBoxes> open_ = std::make_shared<OpenBoxes>();
};

}  // namespace glacien
