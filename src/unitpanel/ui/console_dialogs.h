#pragma once

#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <utility>

#include "common/dialogs.h"

namespace glacien {

// Dialogs for a program without a window: messages go to stderr (or to `show`, which puts the
// time before them as before every other line of the control centre), questions take their
// safe answer (no, or dismissed), since nobody is there to click.
class ConsoleDialogs final : public Dialogs {
 public:
  ConsoleDialogs() = default;
  explicit ConsoleDialogs(std::function<void(const std::string&)> show) : show_(std::move(show)) {}
  void ShowMessage(const std::string& text) override {
    std::lock_guard lock(mutex_);
    if (show_)
      show_(text);
    else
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
  std::function<void(const std::string&)> show_;
  std::mutex mutex_;
};

}  // namespace glacien
