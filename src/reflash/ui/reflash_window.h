#pragma once

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QObject>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <functional>

#include "common/dialogs.h"
#include "reflash/core/reflash_flow.h"

namespace glacien::reflash {

inline constexpr const char* kFirmwareFilter = "Firmware files (*.kfw)";

// Where the file dialog opens: the user's Downloads folder when there is one, else the home
// folder; firmware files are usually downloaded.
QString FirmwareDialogFolder();

// The result's colour for the theme: darker tones on a light window, lighter ones on a dark one.
QColor ToneColour(Tone tone, const QColor& windowBackground);

// The updater's icon, drawn, so the window needs no image plugin.
QIcon ReflashIcon();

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
  std::string ChooseAgainHint() const override { return "Choose another file."; }

 private:
  QWidget*& parent_;
};

// Hands every message, question and file choice to the GUI thread and waits there for the
// answer, so that an update running on a worker can ask them.
class GuiThreadDialogs final : public Dialogs, public FirmwareFileChooser {
 public:
  // Made on the GUI thread.
  GuiThreadDialogs(Dialogs& dialogs, FirmwareFileChooser& chooser)
      : dialogs_(dialogs), chooser_(chooser) {}
  void ShowMessage(const std::string& text) override;
  bool Confirm(const std::string& title, const std::string& text) override;
  int Choose(const std::string& title, const std::string& text,
             const std::vector<std::string>& choices) override;
  std::optional<std::string> ChooseFile(const std::string& title,
                                        const std::string& fileName) override;
  std::string ChooseAgainHint() const override { return chooser_.ChooseAgainHint(); }

 private:
  void OnGuiThread(const std::function<void()>& work);

  Dialogs& dialogs_;
  FirmwareFileChooser& chooser_;
  QObject gui_;  // lives on the thread that made it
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
  QLabel* resultNote_;
  QProgressBar* progressBar1_;
  // Closing asked for while an update ran: the window closes once it has ended.
  bool closeWhenEnded_ = false;
};

}  // namespace glacien::reflash
