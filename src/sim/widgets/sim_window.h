#pragma once

#include <QWidget>

#include <array>
#include <atomic>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace glacien::sim {

class SimUnit;
class SimBackend;

// The simulated unit's own window: its two-line display, and controls a person uses to heat
// sensors, stop fans, choose status codes, pull the plug or make the unit misbehave.
class SimWindow final : public QWidget {
 public:
  SimWindow(SimUnit& unit, SimBackend& backend, QWidget* parent = nullptr);
  ~SimWindow() override;
  // The display's 16 bytes as the unit's character set draws them.
  static QString DisplayText(const std::string& line, char charset);

 private:
  void Refresh();
  void Changed();

  SimUnit& unit_;
  SimBackend& backend_;
  QLabel* display_;
  std::array<QSlider*, 5> temps_{};
  std::array<QLabel*, 5> tempLabels_{};
  std::array<QCheckBox*, 5> absent_{};
  std::array<QSlider*, 2> fans_{};
  std::array<QLabel*, 2> fanLabels_{};
  QComboBox* status_;
  QPushButton* plug_;
  QLabel* state_;
  std::atomic<bool> refreshPosted_ = false;
};

}  // namespace glacien::sim
