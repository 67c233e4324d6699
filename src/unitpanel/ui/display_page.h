/*
 * Declares the Display page, which is built once against a PageHost that routes its controls'
 * events to the control centre, then redrawn from the centre's form by Render.
 */
#pragma once

#include <QWidget>

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace glacien::unitpanel {
class ControlCentre;
}

namespace glacien::unitpanel::ui {

class PageHost;

// The "Display" page: the unit's two display lines, the tray icon's reading and the alarm
// action.
class DisplayPage final : public QWidget {
 public:
  explicit DisplayPage(PageHost& host, QWidget* parent = nullptr);
  void Render(const ControlCentre& centre);

 private:
  // A reference, so the host must outlive the page.
  PageHost& host_;
  // These widgets are created as children in the constructor, so Qt deletes them with the page.
  QGroupBox *line1Group_ = nullptr, *line2Group_ = nullptr, *trayGroup_ = nullptr,
            *warningGroup_ = nullptr;
  QLabel *line1Hint_ = nullptr, *line2Hint_ = nullptr, *primaryLabel_ = nullptr,
         *secondaryLabel_ = nullptr, *intervalLabel_ = nullptr, *trayHintLabel_ = nullptr,
         *warningHint_ = nullptr;
  // Entry k pairs with param_[k] and shows parameter k + 1.
  std::array<QLabel*, 3> parameterLabel_{};
  QComboBox *primary_ = nullptr, *secondary_ = nullptr, *interval_ = nullptr;
  std::array<QComboBox*, 3> param_{};
  QComboBox *iconShow_ = nullptr, *warningHandling_ = nullptr;
  QPushButton* testAlarm_ = nullptr;
};

}  // namespace glacien::unitpanel::ui
