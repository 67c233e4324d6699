#pragma once

#include <QString>

#include "common/dialogs.h"

class QWidget;

namespace glacien {

// Message boxes and modal choices of a windowed program.
class QtDialogs final : public Dialogs {
 public:
  QtDialogs(QString title, QWidget* parent = nullptr) : title_(std::move(title)), parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  void ShowMessage(const std::string& text) override;
  bool Confirm(const std::string& title, const std::string& text) override;
  int Choose(const std::string& title, const std::string& text,
             const std::vector<std::string>& choices) override;

 private:
  QString title_;
  QWidget* parent_;
};

}  // namespace glacien
