/*
 * Builds the Misc. page: the log buttons, the error report with its address field, outcome and
 * dismiss button, the boot temperature list, the Celsius/Fahrenheit choice, the operating hours
 * and the close choice. Every user event goes through host_.Handle, which either writes a field of
 * the ControlCentre's form model or calls the core handler of that name. Render reads the same
 * model back and changes a widget only when it differs. Each widget's object name is the name of
 * the model field it shows.
 */
#include "unitpanel/ui/misc_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "unitpanel/core/control_centre.h"
#include "unitpanel/ui/form_widgets.h"
#include "unitpanel/ui/qt_text.h"

namespace glacien::unitpanel::ui {

// handlers_ is a member copy of the four log handlers; the button connections below point into it,
// so they hold as long as the page lives.
MiscPage::MiscPage(PageHost& host, LogButtonHandlers handlers, QWidget* parent)
    : QWidget(parent), host_(host), handlers_(handlers) {
  auto* layout = new QGridLayout(this);
  operationLogGroup_ = new QGroupBox(this);
  auto* op = new QHBoxLayout(operationLogGroup_);
  viewLog_ = new QPushButton(operationLogGroup_);
  clearLog_ = new QPushButton(operationLogGroup_);
  op->addWidget(viewLog_);
  op->addWidget(clearLog_);
  errorLogGroup_ = new QGroupBox(this);
  auto* err = new QGridLayout(errorLogGroup_);
  errorView_ = new QPushButton(errorLogGroup_);
  report_ = new QPushButton(errorLogGroup_);
  addressLabel_ = new QLabel(errorLogGroup_);
  address_ = new QLineEdit(errorLogGroup_);
  // The label's mnemonic moves the focus to the address field.
  addressLabel_->setBuddy(address_);
  outcome_ = new QLabel(errorLogGroup_);
  outcome_->setWordWrap(true);
  // Selectable so the user can copy the report outcome.
  outcome_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  dismiss_ = new QPushButton(errorLogGroup_);
  auto* errorButtons = new QHBoxLayout;
  errorButtons->addWidget(errorView_);
  errorButtons->addWidget(report_);
  err->addLayout(errorButtons, 0, 0, 1, 2);
  err->addWidget(addressLabel_, 1, 0);
  err->addWidget(address_, 1, 1);
  err->addWidget(outcome_, 2, 0, 1, 2);
  err->addWidget(dismiss_, 3, 1, Qt::AlignRight);
  // textEdited fires only for the user's typing, not for setText in Render, so drawing never
  // writes the model back. With MainWindow as host, Handle runs the handler before it returns, so
  // capturing text by reference holds.
  connect(address_, &QLineEdit::textEdited, this, [this](const QString& text) {
    host_.Handle([&](ControlCentre& c) { c.form().ReportAddressEdit.text = S(text); });
  });
  // Return or losing the focus hands the finished address to the core.
  connect(address_, &QLineEdit::editingFinished, this,
          [this] { host_.Handle([](ControlCentre& c) { c.ReportAddressEditExit(); }); });
  connect(dismiss_, &QPushButton::clicked, this,
          [this] { host_.Handle([](ControlCentre& c) { c.DismissReportOutcomeClick(); }); });
  // Each entry holds a pointer into handlers_, so a click calls whatever that handler holds at
  // that moment. An empty handler does nothing, but Handle still redraws.
  const std::pair<QPushButton*, const std::function<void()>*> buttons[] = {
      {viewLog_, &handlers_.viewLog},
      {clearLog_, &handlers_.clearLog},
      {errorView_, &handlers_.viewErrorLog},
      {report_, &handlers_.report}};
  for (const auto& [button, handler] : buttons)
    connect(button, &QPushButton::clicked, this, [this, handler] {
      host_.Handle([handler](ControlCentre&) {
        if (*handler) (*handler)();
      });
    });

  bootGroup_ = new QGroupBox(this);
  auto* boot = new QHBoxLayout(bootGroup_);
  bootLabel_ = new QLabel(bootGroup_);
  bootTemp_ = MakeListBox(bootGroup_);
  OnChosen(
      host_, bootTemp_, [](FormModel& f) -> ComboBox& { return f.BootTempComboBox; },
      [](ControlCentre& c) { c.BootTempComboBoxChange(); });
  bootLabel_->setBuddy(bootTemp_);
  boot->addWidget(bootLabel_);
  boot->addWidget(bootTemp_);

  formatGroup_ = new QGroupBox(this);
  auto* format = new QVBoxLayout(formatGroup_);
  celsius_ = new QRadioButton(formatGroup_);
  fahrenheit_ = new QRadioButton(formatGroup_);
  // Both model flags are set before the core's handler runs, so it already sees the new choice.
  // The Fahrenheit button below mirrors this.
  connect(celsius_, &QRadioButton::clicked, this, [this] {
    host_.Handle([](ControlCentre& c) {
      c.form().CelsiusRadioButton.checked = true;
      c.form().FahrenheitRadioButton.checked = false;
      c.CelsiusRadioButtonClick();
    });
  });
  connect(fahrenheit_, &QRadioButton::clicked, this, [this] {
    host_.Handle([](ControlCentre& c) {
      c.form().FahrenheitRadioButton.checked = true;
      c.form().CelsiusRadioButton.checked = false;
      c.FahrenheitRadioButtonClick();
    });
  });
  format->addWidget(celsius_);
  format->addWidget(fahrenheit_);

  totalGroup_ = new QGroupBox(this);
  auto* total = new QHBoxLayout(totalGroup_);
  hoursLabel_ = new QLabel(totalGroup_);
  operHours_ = MakePanel(totalGroup_, Qt::AlignRight | Qt::AlignVCenter);
  operHours_->setMinimumWidth(72);
  total->addWidget(hoursLabel_);
  total->addWidget(operHours_);

  closeGroup_ = new QGroupBox(this);
  auto* close = new QHBoxLayout(closeGroup_);
  closeChoice_ = MakeListBox(closeGroup_);
  closeChoice_->setPlaceholderText("Asked at the first close");
  OnChosen(
      host_, closeChoice_, [](FormModel& f) -> ComboBox& { return f.CloseChoiceComboBox; },
      [](ControlCentre& c) { c.CloseChoiceComboBoxChange(); });
  close->addWidget(closeChoice_);

  layout->addWidget(operationLogGroup_, 0, 0);
  layout->addWidget(errorLogGroup_, 0, 1);
  layout->addWidget(bootGroup_, 1, 0);
  layout->addWidget(formatGroup_, 1, 1);
  layout->addWidget(totalGroup_, 2, 0);
  layout->addWidget(closeGroup_, 2, 1);
  // The empty fourth row takes the spare height and keeps the groups at the top.
  layout->setRowStretch(3, 1);

  const std::pair<QObject*, const char*> named[] = {
      {viewLog_, "ViewLogButton"},
      {clearLog_, "ClearLogButton"},
      {errorView_, "ErrorViewButton"},
      {report_, "ReportButton"},
      {bootTemp_, "BootTempComboBox"},
      {celsius_, "CelsiusRadioButton"},
      {fahrenheit_, "FahrenheitRadioButton"},
      {operHours_, "OperHours"},
      {address_, "ReportAddressEdit"},
      {outcome_, "ReportOutcomeLabel"},
      {dismiss_, "DismissReportButton"},
      {closeChoice_, "CloseChoiceComboBox"},
  };
  for (const auto& [object, name] : named) object->setObjectName(name);
}

void MiscPage::Render(const ControlCentre& centre) {
  const FormModel& f = centre.form();
  const WindowTexts& t = f.texts;
  RenderGroup(operationLogGroup_, t.operationLog);
  RenderGroup(errorLogGroup_, t.errorLog);
  RenderGroup(bootGroup_, t.bootControl);
  RenderGroup(formatGroup_, t.temperatureFormat);
  RenderGroup(totalGroup_, t.total);
  RenderGroup(closeGroup_, t.closeChoice);
  // Only the close choice list is drawn straight from the model; the boot list below is drawn from
  // a changed copy.
  RenderCombo(closeChoice_, f.CloseChoiceComboBox);
  const std::pair<QPushButton*, const Button*> buttons[] = {{viewLog_, &t.viewLogButton},
                                                            {clearLog_, &t.clearLogButton},
                                                            {errorView_, &t.errorViewButton},
                                                            {report_, &t.reportButton}};
  for (const auto& [button, model] : buttons)
    if (button->text() != Q(model->caption)) button->setText(Q(model->caption));
  RenderLabel(addressLabel_, t.reportAddressLabel);
  // Each keystroke calls Handle, which redraws the page, so the field is left alone while it has
  // the focus; otherwise setText would disturb the user's typing.
  if (!address_->hasFocus() && address_->text() != Q(f.ReportAddressEdit.text))
    address_->setText(Q(f.ReportAddressEdit.text));
  RenderLabel(outcome_, f.ReportOutcomeLabel);
  const bool outcome = !f.ReportOutcomeLabel.caption.empty();
  // isVisibleTo(this) tells whether the label would show once the page is shown, so the check also
  // works while this tab is not on the screen. The label and the dismiss button appear only when
  // the outcome caption is not empty.
  if (outcome_->isVisibleTo(this) != outcome) outcome_->setVisible(outcome);
  if (dismiss_->text() != Q(t.dismissReportButton.caption))
    dismiss_->setText(Q(t.dismissReportButton.caption));
  if (dismiss_->isVisibleTo(this) != outcome) dismiss_->setVisible(outcome);
  RenderLabel(bootLabel_, t.bootLabel);
  RenderLabel(hoursLabel_, t.TotalHourlabel);
  RenderPanel(operHours_, f.OperHours);
  {
    // Render gets the model as const, so a copy carries the core's drawn texts while the form
    // model stays unchanged.
    ComboBox drawn = f.BootTempComboBox;  // the items follow the unit shown
    for (size_t i = 0; i < drawn.items.size(); ++i)
      drawn.items[i] = centre.BootTempComboBoxDrawItem(static_cast<int>(i));
    RenderCombo(bootTemp_, drawn);
  }
  // Signals are blocked so that setting the checks is not taken for the user's own choice. Setting
  // one button in the pair also clears the other.
  const QSignalBlocker a(celsius_), b(fahrenheit_);
  for (const auto& [radio, model] : {std::pair{celsius_, &f.CelsiusRadioButton},
                                     std::pair{fahrenheit_, &f.FahrenheitRadioButton}}) {
    if (radio->text() != Q(model->caption)) radio->setText(Q(model->caption));
    if (radio->isChecked() != model->checked) radio->setChecked(model->checked);
  }
}

}  // namespace glacien::unitpanel::ui
