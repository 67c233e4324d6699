#pragma once

#include <QMainWindow>
#include <QSystemTrayIcon>

#include <array>
#include <functional>

#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/shell.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimer;
class QGroupBox;

namespace glacien::unitpanel::ui {

class LoadGraph;
class HistoryView;

// The control centre's window: renders the core's form model and forwards every user event to
// the core handler of that name. It decides nothing itself.
class MainWindow final : public QMainWindow, public Shell, public TrayIcon {
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // The core is built with this window as its shell and tray, then attached.
  void Attach(ControlCentre& centre, QString helpFile);
  void Render();
  // Handlers the window calls for the log buttons (filled by the records topic).
  std::function<void()> onViewLog, onClearLog, onViewErrorLog, onReport;

  // Shell
  bool MainFormVisible() const override { return !closing_; }
  void BringToFront() override;
  void ShowHelp(int context) override;
  void StatusBarChanged(const std::string& text) override;
  void ModelChanged() override { Render(); }
  void ReportProblem(const std::string& text) override;
  void MarkUrgent() override;
  void Quit() override;
  // TrayIcon
  void SetAnimate(bool on) override;
  void ShowImage0() override;
  void ShowNoUnit(bool noUnit) override;
  void SetHint(const std::string& hint) override;

  QTabWidget* tabs() const { return tabs_; }
  QSystemTrayIcon* trayIcon() const { return tray_; }
  int trayImage() const { return trayImage_; }
  QString lastHelpUrl() const { return lastHelpUrl_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  QWidget* BuildSystemPage();
  QWidget* BuildSetupPage();
  QWidget* BuildDisplayPage();
  QWidget* BuildMiscPage();
  void BuildTray();
  void NameControls();
  // Runs a core handler for a user event, then shows its effect.
  void Handle(const std::function<void()>& handler);
  // A list choice (the user's pick selects the item) or typed text, then the core's handler.
  void OnChosen(QComboBox* box, std::function<ComboBox&(FormModel&)> model,
                std::function<void()> handler);
  void OnTyped(QComboBox* box, std::function<ComboBox&(FormModel&)> model,
               std::function<void()> handler);

  ControlCentre* centre_ = nullptr;
  QString helpFile_;
  QString lastHelpUrl_;
  bool closing_ = false;

  QTabWidget* tabs_ = nullptr;
  // System
  QGroupBox *temperaturesGroup_ = nullptr, *overallGroup_ = nullptr, *fansGroup_ = nullptr;
  QLabel *statusLabel_ = nullptr, *cpuSpeedLabel_ = nullptr, *cpuLoadLabel_ = nullptr;
  QLabel *systemStat_ = nullptr, *countDown_ = nullptr, *cpuSpeed_ = nullptr;
  QPushButton* cancelShutdown_ = nullptr;
  LoadGraph* loadGraph_ = nullptr;
  std::array<QLabel*, 5> rowLabel_{}, showSensor_{}, temp_{}, tempStat_{};
  QLabel *fan1Label_ = nullptr, *fan2Label_ = nullptr, *fanRpm1_ = nullptr, *fanRpm2_ = nullptr;
  QLabel *fan1Status_ = nullptr, *fan2Status_ = nullptr;
  // Setup
  QGroupBox *setupTemperatures_ = nullptr, *setupFans_ = nullptr;
  std::array<QLabel*, 4> columns_{};
  std::array<QLabel*, 5> setupRowLabel_{};
  QLineEdit *evaporatorEdit_ = nullptr, *sensor1Edit_ = nullptr;
  std::array<QComboBox*, 5> location_{}, highLow_{};
  std::array<QSpinBox*, 5> alm_{}, shDn_{};
  QLabel *positionLabel_ = nullptr, *modeLabel_ = nullptr, *manualLabel_ = nullptr;
  QLabel *minLabel_ = nullptr, *maxLabel_ = nullptr, *frontPosition_ = nullptr,
         *rearPosition_ = nullptr;
  QComboBox *frontMode_ = nullptr, *rearMode_ = nullptr;
  QSlider *frontManual_ = nullptr, *rearManual_ = nullptr;
  // Display
  QGroupBox *line1Group_ = nullptr, *line2Group_ = nullptr, *trayGroup_ = nullptr,
            *warningGroup_ = nullptr;
  QLabel *line1Hint_ = nullptr, *line2Hint_ = nullptr, *primaryLabel_ = nullptr,
         *secondaryLabel_ = nullptr, *intervalLabel_ = nullptr, *trayHintLabel_ = nullptr,
         *warningHint_ = nullptr;
  std::array<QLabel*, 3> parameterLabel_{};
  QComboBox *primary_ = nullptr, *secondary_ = nullptr, *interval_ = nullptr;
  std::array<QComboBox*, 3> param_{};
  QComboBox *iconShow_ = nullptr, *warningHandling_ = nullptr;
  // Misc.
  QGroupBox *operationLogGroup_ = nullptr, *errorLogGroup_ = nullptr, *bootGroup_ = nullptr,
            *formatGroup_ = nullptr, *totalGroup_ = nullptr;
  QPushButton *viewLog_ = nullptr, *clearLog_ = nullptr, *errorView_ = nullptr, *report_ = nullptr;
  QLabel *bootLabel_ = nullptr, *hoursLabel_ = nullptr, *operHours_ = nullptr;
  QComboBox* bootTemp_ = nullptr;
  QRadioButton *celsius_ = nullptr, *fahrenheit_ = nullptr;
  HistoryView* history_ = nullptr;
  // Tray
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* trayMenu_ = nullptr;
  QAction* cancelAction_ = nullptr;
  QTimer* animation_ = nullptr;
  std::array<QIcon, 3> images_;  // normal, alarm, no unit
  bool noUnit_ = false;
  int trayImage_ = 0;
};

}  // namespace glacien::unitpanel::ui
