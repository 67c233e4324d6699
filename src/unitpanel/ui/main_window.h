#pragma once

#include <QMainWindow>
#include <QSystemTrayIcon>

#include <array>
#include <functional>

#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/shell.h"
#include "unitpanel/ui/page_host.h"

class QAction;
class QMenu;
class QTabWidget;
class QTimer;

namespace glacien::unitpanel::ui {

class HelpBrowser;
class HistoryView;
class SystemPage;
class SetupPage;
class DisplayPage;
class MiscPage;

// The control centre's window: holds the pages, the status bar and the tray. Each page renders
// its part of the core's form model and forwards its user events to the core handler of that
// name; nothing is decided here.
class MainWindow final : public QMainWindow, public Shell, public TrayIcon, public PageHost {
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // The core is built with this window as its shell and tray, then attached.
  void Attach(ControlCentre& centre, QString helpFile);
  // The folder of the logs, which the About box links to.
  void SetLogFolder(QString folder) { logFolder_ = std::move(folder); }
  // The About box: the program's name and version, its licence, links to the help and the logs.
  void ShowAbout();
  // Offers "Start at login" in the tray menu: `enabled` tells its state, `change` sets it and
  // returns what went wrong (empty when nothing did).
  void OfferStartAtLogin(std::function<bool()> enabled, std::function<std::string(bool)> change);
  // Draws the model now: the window-wide parts and every page (after a user event: what the
  // handler changed may be anywhere), or only the page shown (a change from a timer or a reply;
  // the others are drawn when they are shown).
  enum class Pages { kAll, kShown };
  void Render(Pages pages = Pages::kAll);
  // Draws the model once the event loop gets to it: any number of requests in one turn of the
  // loop cost one drawing.
  void RequestRender();
  // How often the window drew the model, and each page (System, Setup, Display, Misc., History).
  int renders() const { return renders_; }
  int pageRenders(int page) const { return pageRenders_.at(static_cast<size_t>(page)); }
  // Without a core of its own (the system service holds the unit): the System page shows `form`,
  // the settings pages are read-only and "Cancel shutdown" calls `cancel`.
  void ShowAsClient(std::function<void()> cancel);
  void RenderClient(const FormModel& form);
  // Handlers the window calls for the log buttons (filled by the records topic).
  std::function<void()> onViewLog, onClearLog, onViewErrorLog, onReport;

  // Shell
  bool MainFormVisible() const override { return !closing_; }
  void BringToFront() override;
  void ShowForAlarm() override;
  void ShowHelp(int context) override;
  void StatusBarChanged(const std::string& text) override;
  void ModelChanged() override { RequestRender(); }
  void ReportProblem(const std::string& text) override;
  void MarkUrgent() override;
  void Quit() override;
  // TrayIcon
  void SetAnimate(bool on) override;
  void ShowImage0() override;
  void ShowNoUnit(bool noUnit) override;
  void ShowState(TrayState state) override;
  void SetHint(const std::string& hint) override;
  // PageHost
  void Handle(const std::function<void(ControlCentre&)>& handler) override;
  void Redraw() override { RequestRender(); }

  QTabWidget* tabs() const { return tabs_; }
  QSystemTrayIcon* trayIcon() const { return tray_; }
  int trayImage() const { return trayImage_; }
  QString lastHelpUrl() const { return lastHelpUrl_; }
  QString lastOpenedFolder() const { return lastOpenedFolder_; }
  HelpBrowser* helpBrowser() const { return help_; }

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildTray();
  // The caption and the page names.
  void RenderTabs(const FormModel& form);
  // Hides the window to the tray (or minimises it where there is no tray), remembering where
  // it was.
  void HideToTray();
  // Shows the window where it was before it went to the tray.
  void ShowInPlace();
  // Draws one page of the tabs from the model.
  void RenderPage(int page);

  ControlCentre* centre_ = nullptr;
  QString helpFile_;
  QString logFolder_;
  QString lastHelpUrl_;
  QString lastOpenedFolder_;
  bool closing_ = false;
  std::function<void()> clientCancel_;
  // Set by Exit and signals: the close then ends the program without a question.
  bool quitting_ = false;
  // The window's place when it went to the tray, for its return.
  QByteArray placeBeforeTray_;

  QTabWidget* tabs_ = nullptr;
  SystemPage* systemPage_ = nullptr;
  SetupPage* setupPage_ = nullptr;
  DisplayPage* displayPage_ = nullptr;
  MiscPage* miscPage_ = nullptr;
  HistoryView* history_ = nullptr;
  HelpBrowser* help_ = nullptr;
  // Tray
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* trayMenu_ = nullptr;
  QAction* cancelAction_ = nullptr;
  QAction* startAtLogin_ = nullptr;
  QTimer* animation_ = nullptr;
  // Normal and alarm (the two of the blinking), no unit, warning, critical, critical cancelled.
  std::array<QIcon, 6> images_;
  bool noUnit_ = false;
  TrayState state_ = TrayState::kNormal;
  int trayImage_ = 0;
  // A drawing is asked for and not yet done.
  bool renderPosted_ = false;
  // The pages were not drawn while the window was hidden.
  bool pageStale_ = false;
  int renders_ = 0;
  std::array<int, 5> pageRenders_{};
  bool firstReadingShown_ = false;
};

}  // namespace glacien::unitpanel::ui
