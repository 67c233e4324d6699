#pragma once

#include <QString>

#include <set>
#include <string>

#include "common/dialogs.h"

class QWidget;

namespace glacien {

// Message boxes and modal choices of a windowed program.
class QtDialogs final : public Dialogs {
 public:
  QtDialogs(QString title, QWidget* parent = nullptr) : title_(std::move(title)), parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  // Messages no longer wait for OK (once the program runs: nothing may hold up its timers).
  void SetNonBlocking(bool on) { nonBlocking_ = on; }
  // Messages shown and not yet closed.
  size_t OpenMessages() const { return open_.size(); }

  void ShowMessage(const std::string& text) override;
  bool Confirm(const std::string& title, const std::string& text) override;
  int Choose(const std::string& title, const std::string& text,
             const std::vector<std::string>& choices) override;

 private:
  QString title_;
  QWidget* parent_;
  bool nonBlocking_ = false;
  std::set<std::string> open_;
};

}  // namespace glacien
