/*
 * Declares the Setup page, whose controls are child widgets held as raw pointers and owned through
 * Qt's parent chain. Edits reach the ControlCentre only through the PageHost reference, and Render
 * draws a given ControlCentre's form.
 */
#pragma once

#include <QWidget>

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;

namespace glacien::unitpanel {
class ControlCentre;
}

namespace glacien::unitpanel::ui {

class PageHost;

// The "Setup" page: each sensor's location, Higher/Lower and limits, and the fan modes with
// their manual speeds.
class SetupPage final : public QWidget {
 public:
  explicit SetupPage(PageHost& host, QWidget* parent = nullptr);
  void Render(const ControlCentre& centre);

 private:
  void BuildSensors();
  void BuildFans();

  PageHost& host_;
  QGroupBox *temperatures_ = nullptr, *fans_ = nullptr;
  std::array<QLabel*, 4> columns_{};
  std::array<QLabel*, 5> rowLabel_{};
  QLineEdit *evaporatorEdit_ = nullptr, *sensor1Edit_ = nullptr;
  // Index 0 of both arrays stays null: the first sensor's row has read-only texts instead.
  std::array<QComboBox*, 5> location_{}, highLow_{};
  std::array<QSpinBox*, 5> alm_{}, shDn_{};
  std::array<QLabel*, 5> limitNote_{};
  QLabel *positionLabel_ = nullptr, *modeLabel_ = nullptr, *manualLabel_ = nullptr;
  QLabel *minLabel_ = nullptr, *maxLabel_ = nullptr, *frontPosition_ = nullptr,
         *rearPosition_ = nullptr;
  QComboBox *frontMode_ = nullptr, *rearMode_ = nullptr;
  QSlider *frontManual_ = nullptr, *rearManual_ = nullptr;
  QLabel *frontRpm_ = nullptr, *rearRpm_ = nullptr;  // the manual speed in words
};

}  // namespace glacien::unitpanel::ui
