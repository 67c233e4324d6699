#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include "common/dialogs.h"
#include "reflash/core/reflash_flow.h"

namespace glacien::reflash {

// Message boxes and the file dialog of the reflash window.
class WindowDialogs final : public Dialogs, public FirmwareFileChooser {
 public:
  explicit WindowDialogs(QWidget*& parent) : parent_(parent) {}
  void ShowMessage(const std::string& text) override;
  bool Confirm(const std::string& title, const std::string& text) override;
  int Choose(const std::string& title, const std::string& text,
             const std::vector<std::string>& choices) override;
  std::optional<std::string> ChooseFile(const std::string& title,
                                        const std::string& fileName) override;

 private:
  QWidget*& parent_;
};

// Renders the flow's form and passes clicks on; it decides nothing itself.
class ReflashWindow final : public QWidget {
 public:
  explicit ReflashWindow(ReflashFlow& flow);
  void Render();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  ReflashFlow& flow_;
  QPushButton* button1_;
  QPushButton* cancelButton_;
  QLabel* label1_;
  QLabel* label2_;
  QLabel* hint_;
  QProgressBar* progressBar1_;
};

}  // namespace glacien::reflash
