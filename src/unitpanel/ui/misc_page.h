#pragma once

#include <QWidget>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace glacien::unitpanel {
class ControlCentre;
}

namespace glacien::unitpanel::ui {

class PageHost;

// The handlers of the log buttons, filled in by whoever owns the logs.
struct LogButtonHandlers {
  const std::function<void()>& viewLog;
  const std::function<void()>& clearLog;
  const std::function<void()>& viewErrorLog;
  const std::function<void()>& report;
};

// The "Misc." page: the two logs, the boot temperature, the temperature unit, the hours and what
// closing the window does.
class MiscPage final : public QWidget {
 public:
  MiscPage(PageHost& host, LogButtonHandlers handlers, QWidget* parent = nullptr);
  void Render(const ControlCentre& centre);

 private:
  PageHost& host_;
  LogButtonHandlers handlers_;
  QGroupBox *operationLogGroup_ = nullptr, *errorLogGroup_ = nullptr, *bootGroup_ = nullptr,
            *formatGroup_ = nullptr, *totalGroup_ = nullptr, *closeGroup_ = nullptr;
  QPushButton *viewLog_ = nullptr, *clearLog_ = nullptr, *errorView_ = nullptr, *report_ = nullptr;
  QLabel* addressLabel_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLabel* outcome_ = nullptr;
  QPushButton* dismiss_ = nullptr;
  QLabel *bootLabel_ = nullptr, *hoursLabel_ = nullptr, *operHours_ = nullptr;
  QComboBox *bootTemp_ = nullptr, *closeChoice_ = nullptr;
  QRadioButton *celsius_ = nullptr, *fahrenheit_ = nullptr;
};

}  // namespace glacien::unitpanel::ui
