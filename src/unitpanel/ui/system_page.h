#pragma once

#include <QWidget>

#include <array>
#include <functional>

#include "unitpanel/core/form_model.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace glacien::unitpanel {
class ControlCentre;
}

namespace glacien::unitpanel::ui {

class LoadGraph;
class PageHost;

// The "System" page: the overall state with the count-down, CPU speed and load, the five
// temperature rows and the two fans.
class SystemPage final : public QWidget {
 public:
  explicit SystemPage(PageHost& host, QWidget* parent = nullptr);
  void Render(const FormModel& form);
  // Where set, "Cancel shutdown" calls this instead of the core (the system service's window).
  std::function<void()> onCancelShutdown;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  PageHost& host_;
  QGroupBox *temperaturesGroup_ = nullptr, *overallGroup_ = nullptr, *fansGroup_ = nullptr;
  QLabel *statusLabel_ = nullptr, *cpuSpeedLabel_ = nullptr, *cpuLoadLabel_ = nullptr;
  QLabel *systemStat_ = nullptr, *countDown_ = nullptr, *cpuSpeed_ = nullptr;
  QPushButton* cancelShutdown_ = nullptr;
  QPushButton* updateFirmware_ = nullptr;
  LoadGraph* loadGraph_ = nullptr;
  std::array<QLabel*, 5> rowLabel_{}, showSensor_{}, temp_{}, tempStat_{};
  QLabel *fan1Label_ = nullptr, *fan2Label_ = nullptr, *fanRpm1_ = nullptr, *fanRpm2_ = nullptr;
  QLabel *fan1Status_ = nullptr, *fan2Status_ = nullptr;
};

}  // namespace glacien::unitpanel::ui
