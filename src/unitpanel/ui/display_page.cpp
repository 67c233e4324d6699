/*
 * Builds the Display page's groups, labels, boxes and test button, and links each control to its
 * FormModel field and ControlCentre handler through OnTyped, OnChosen or the host. The four groups
 * are laid out two by two. Render later copies the model back onto the widgets. It relies on
 * RenderCombo blocking the box's signals, so a redraw is not taken for a user's change.
 */
#include "unitpanel/ui/display_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "unitpanel/core/control_centre.h"
#include "unitpanel/ui/form_widgets.h"
#include "unitpanel/ui/qt_text.h"

namespace glacien::unitpanel::ui {

namespace {
// The box is editable, but NoInsert keeps typed text out of the item list, so the text reaches the
// model only through OnTyped.
QComboBox* MakeEditableBox(QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  return box;
}
}  // namespace

DisplayPage::DisplayPage(PageHost& host, QWidget* parent) : QWidget(parent), host_(host) {
  auto* layout = new QGridLayout(this);
  line1Group_ = new QGroupBox(this);
  // Form layouts keep each label beside its field at any font size, and link them.
  auto* l1 = new QFormLayout(line1Group_);
  line1Hint_ = new QLabel(line1Group_);
  primaryLabel_ = new QLabel(line1Group_);
  secondaryLabel_ = new QLabel(line1Group_);
  intervalLabel_ = new QLabel(line1Group_);
  primary_ = MakeEditableBox(line1Group_);
  secondary_ = MakeEditableBox(line1Group_);
  // A list box, so typed keys cannot change the interval; only a pick reaches OnChosen.
  interval_ = MakeListBox(line1Group_);
  // Fires on every change of the edit text, a picked entry included: the text goes into the model,
  // then the core's handler runs.
  OnTyped(
      host_, primary_, [](FormModel& f) -> ComboBox& { return f.PrimaryTextComboBox; },
      [](ControlCentre& c) { c.PrimaryTextComboBoxChange(); });
  OnTyped(
      host_, secondary_, [](FormModel& f) -> ComboBox& { return f.SecondaryTextComboBox; },
      [](ControlCentre& c) { c.SecondaryTextComboBoxChange(); });
  OnChosen(
      host_, interval_, [](FormModel& f) -> ComboBox& { return f.DispLine1Int; },
      [](ControlCentre& c) { c.DispLine1IntChange(); });
  line1Hint_->setWordWrap(true);
  l1->addRow(line1Hint_);
  l1->addRow(primaryLabel_, primary_);
  l1->addRow(secondaryLabel_, secondary_);
  l1->addRow(intervalLabel_, interval_);
  primaryLabel_->setBuddy(primary_);
  secondaryLabel_->setBuddy(secondary_);
  intervalLabel_->setBuddy(interval_);

  line2Group_ = new QGroupBox(this);
  auto* l2 = new QFormLayout(line2Group_);
  line2Hint_ = new QLabel(line2Group_);
  line2Hint_->setWordWrap(true);
  l2->addRow(line2Hint_);
  // k counts from 0 for the arrays and the model, but the object name and the core's handler count
  // from 1: k = 0 gives DispParam[0], DispParam1 and DispParamChange(1).
  for (int k = 0; k < 3; ++k) {
    parameterLabel_[k] = new QLabel(line2Group_);
    param_[k] = MakeListBox(line2Group_);
    param_[k]->setObjectName("DispParam" + QString::number(k + 1));
    // k is captured by value, so each box keeps its own index after the loop ends.
    OnChosen(
        host_, param_[k], [k](FormModel& f) -> ComboBox& { return f.DispParam[k]; },
        [k](ControlCentre& c) { c.DispParamChange(k + 1); });
    l2->addRow(parameterLabel_[k], param_[k]);
    parameterLabel_[k]->setBuddy(param_[k]);
  }

  trayGroup_ = new QGroupBox(this);
  auto* tray = new QVBoxLayout(trayGroup_);
  trayHintLabel_ = new QLabel(trayGroup_);
  iconShow_ = MakeListBox(trayGroup_);
  OnChosen(
      host_, iconShow_, [](FormModel& f) -> ComboBox& { return f.IconShowComboBox; },
      [](ControlCentre& c) { c.IconShowComboBoxChange(); });
  trayHintLabel_->setBuddy(iconShow_);
  tray->addWidget(trayHintLabel_);
  tray->addWidget(iconShow_);

  warningGroup_ = new QGroupBox(this);
  auto* warning = new QVBoxLayout(warningGroup_);
  warningHint_ = new QLabel(warningGroup_);
  warningHandling_ = MakeListBox(warningGroup_);
  OnChosen(
      host_, warningHandling_, [](FormModel& f) -> ComboBox& { return f.WarningHandlingComboBox; },
      [](ControlCentre& c) { c.WarningHandlingComboBoxChange(); });
  testAlarm_ = new QPushButton(warningGroup_);
  // Like the boxes, the click goes through the host, which hands the core's handler the control
  // centre.
  connect(testAlarm_, &QPushButton::clicked, this,
          [this] { host_.Handle([](ControlCentre& c) { c.TestAlarmButtonClick(); }); });
  auto* action = new QHBoxLayout;
  // Stretch 1 gives the spare width to the list, and the button keeps its own size.
  action->addWidget(warningHandling_, 1);
  action->addWidget(testAlarm_);
  warningHint_->setBuddy(warningHandling_);
  warning->addWidget(warningHint_);
  warning->addLayout(action);

  layout->addWidget(line1Group_, 0, 0);
  layout->addWidget(line2Group_, 0, 1);
  layout->addWidget(trayGroup_, 1, 0);
  layout->addWidget(warningGroup_, 1, 1);
  // An empty third row takes the spare height, so the groups stay at the top.
  layout->setRowStretch(2, 1);

  const std::pair<QObject*, const char*> named[] = {
      {primary_, "PrimaryTextComboBox"},
      {secondary_, "SecondaryTextComboBox"},
      {interval_, "DispLine1Int"},
      {iconShow_, "IconShowComboBox"},
      {warningHandling_, "WarningHandlingComboBox"},
      {testAlarm_, "TestAlarmButton"},
  };
  // The object names are set here, once the widgets exist; the three parameter boxes got theirs in
  // the loop.
  for (const auto& [object, name] : named) object->setObjectName(name);
}

void DisplayPage::Render(const ControlCentre& centre) {
  const FormModel& f = centre.form();
  const WindowTexts& t = f.texts;
  RenderGroup(line1Group_, t.displayLine1);
  RenderGroup(line2Group_, t.displayLine2);
  RenderGroup(trayGroup_, t.trayIcon);
  RenderGroup(warningGroup_, t.warningHandling);
  RenderLabel(line1Hint_, t.line1Hint);
  RenderLabel(line2Hint_, t.line2Hint);
  RenderLabel(primaryLabel_, t.primaryLabel);
  RenderLabel(secondaryLabel_, t.secondaryLabel);
  RenderLabel(intervalLabel_, t.intervalLabel);
  for (int k = 0; k < 3; ++k) {
    RenderLabel(parameterLabel_[k], t.parameterLabels[k]);
    RenderCombo(param_[k], f.DispParam[k]);
  }
  RenderLabel(trayHintLabel_, t.trayHint);
  RenderLabel(warningHint_, t.warningHint);
  // The caption is compared first, as in the Render helpers, so an unchanged caption leaves the
  // button untouched.
  if (testAlarm_->text() != Q(t.testAlarmButton.caption))
    testAlarm_->setText(Q(t.testAlarmButton.caption));
  // An editable box that has focus keeps what the user typed; the model's text is set at the first
  // Render after it loses focus.
  RenderCombo(primary_, f.PrimaryTextComboBox);
  RenderCombo(secondary_, f.SecondaryTextComboBox);
  RenderCombo(interval_, f.DispLine1Int);
  RenderCombo(iconShow_, f.IconShowComboBox);
  RenderCombo(warningHandling_, f.WarningHandlingComboBox);
}

}  // namespace glacien::unitpanel::ui
