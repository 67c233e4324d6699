#pragma once

#include <iostream>
#include <mutex>

#include "common/dialogs.h"

namespace glacien {

// Dialogs for a program without a window: messages go to stderr, questions take their safe
// answer (no, or dismissed), since nobody is there to click.
class ConsoleDialogs final : public Dialogs {
 public:
  void ShowMessage(const std::string& text) override {
    std::lock_guard lock(mutex_);
    std::cerr << text << std::endl;
  }
  bool Confirm(const std::string& title, const std::string& text) override {
    ShowMessage(title + ": " + text + " (no one to answer; taken as No)");
    return false;
  }
  int Choose(const std::string& title, const std::string& text,
             const std::vector<std::string>&) override {
    ShowMessage(title + ": " + text + " (no one to answer; dismissed)");
    return -1;
  }

 private:
  std::mutex mutex_;
};

}  // namespace glacien
