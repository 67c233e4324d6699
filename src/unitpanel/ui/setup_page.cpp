/*
 * Builds the Setup page's controls once and then copies the form model into them on every Render.
 * Changes go in two directions. A user's edit is written by the widget's signal handler into the
 * ControlCentre's form through host_.Handle, and then the matching change method runs with the
 * 1-based sensor number. Render reads the form back and touches a widget only where it differs
 * from the model. Sensor row 0 has read-only evaporator and sensor-1 texts where rows 1 to 4 have
 * a location list and a Higher/Lower list.
 */
#include "unitpanel/ui/setup_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/texts.h"
#include "unitpanel/ui/form_widgets.h"
#include "unitpanel/ui/qt_text.h"

namespace glacien::unitpanel::ui {

SetupPage::SetupPage(PageHost& host, QWidget* parent) : QWidget(parent), host_(host) {
  auto* layout = new QVBoxLayout(this);
  // Both groups are built before they are added, so temperatures stand above fans; the stretch
  // keeps them at the top of the page.
  BuildSensors();
  BuildFans();
  layout->addWidget(temperatures_);
  layout->addWidget(fans_);
  layout->addStretch();
}

void SetupPage::BuildSensors() {
  temperatures_ = new QGroupBox(this);
  auto* grid = new QGridLayout(temperatures_);
  // Column headings sit in row 0, columns 1 to 4; column 0 holds the row labels and column 5 the
  // limit notes.
  for (int c = 0; c < 4; ++c) {
    columns_[c] = new QLabel(temperatures_);
    grid->addWidget(columns_[c], 0, c + 1);
  }
  for (int i = 0; i < 5; ++i) {
    // `i` indexes the arrays from 0, while `sensor` is the number used in object names and change
    // calls, so row i = 2 is sensor 3.
    const int sensor = i + 1;
    const QString n = QString::number(sensor);
    rowLabel_[i] = new QLabel(temperatures_);
    grid->addWidget(rowLabel_[i], i + 1, 0);
    // The first sensor's row shows two read-only texts where the other rows show the location and
    // Higher/Lower lists.
    if (i == 0) {
      evaporatorEdit_ = new QLineEdit(temperatures_);
      evaporatorEdit_->setReadOnly(true);
      sensor1Edit_ = new QLineEdit(temperatures_);
      sensor1Edit_->setReadOnly(true);
      grid->addWidget(evaporatorEdit_, 1, 1);
      grid->addWidget(sensor1Edit_, 1, 2);
    } else {
      location_[i] = new QComboBox(temperatures_);
      // Editable with NoInsert: typed text stays in the edit field and is never added to the list
      // of items.
      location_[i]->setEditable(true);
      location_[i]->setInsertPolicy(QComboBox::NoInsert);
      location_[i]->setAccessibleName("Location of sensor " + n);
      location_[i]->setObjectName("SetupSensorComboBox" + n);
      connect(location_[i], &QComboBox::currentTextChanged, this,
              [this, i, sensor](const QString& t) {
                host_.Handle([&](ControlCentre& centre) {
                  ComboBox& model = centre.form().SetupSensorComboBox[i];
                  const int index = location_[i]->currentIndex();
                  model.SetText(S(t));
                  // The item index is taken only when the text is exactly the chosen item's text.
                  // If item 2 is "CPU" and the user picks it, itemIndex becomes 2; if the user
                  // types "CP", itemIndex keeps its old value and only the text changes.
                  if (index >= 0 && location_[i]->itemText(index) == t) model.itemIndex = index;
                  centre.SetupSensorComboBoxChange(sensor);
                });
              });
      highLow_[i] = MakeListBox(temperatures_);
      highLow_[i]->setObjectName("ParHighLow" + n);
      OnChosen(
          host_, highLow_[i], [i](FormModel& f) -> ComboBox& { return f.ParHighLow[i]; },
          [sensor](ControlCentre& c) { c.ParHighLowChange(sensor); });
      grid->addWidget(location_[i], i + 1, 1);
      grid->addWidget(highLow_[i], i + 1, 2);
    }
    // Every row, the first included, has a warning and a shut-down limit; a value reaches the
    // model as decimal text, so 85 becomes "85".
    alm_[i] = new QSpinBox(temperatures_);
    shDn_[i] = new QSpinBox(temperatures_);
    alm_[i]->setObjectName("Sensor" + n + "Alm");
    shDn_[i]->setObjectName("Sensor" + n + "ShDn");
    alm_[i]->setAccessibleName("Warning limit of sensor " + n);
    shDn_[i]->setAccessibleName("Shut-down limit of sensor " + n);
    connect(alm_[i], &QSpinBox::valueChanged, this, [this, i, sensor](int v) {
      host_.Handle([&](ControlCentre& centre) {
        centre.form().SensorAlm[i].text = std::to_string(v);
        centre.SensorAlmChange(sensor);
      });
    });
    connect(shDn_[i], &QSpinBox::valueChanged, this, [this, i, sensor](int v) {
      host_.Handle([&](ControlCentre& centre) {
        centre.form().SensorShDn[i].text = std::to_string(v);
        centre.SensorShDnChange(sensor);
      });
    });
    grid->addWidget(alm_[i], i + 1, 3);
    grid->addWidget(shDn_[i], i + 1, 4);
    limitNote_[i] = new QLabel(temperatures_);
    limitNote_[i]->setObjectName("Sensor" + n + "LimitNote");
    grid->addWidget(limitNote_[i], i + 1, 5);
  }
  // The location column takes the spare width.
  grid->setColumnStretch(1, 1);
  // A row's mnemonic leads to the first thing in it the user can change.
  rowLabel_[0]->setBuddy(alm_[0]);
  for (int i = 1; i < 5; ++i) rowLabel_[i]->setBuddy(location_[i]);
  // Nothing to do in the evaporator's row texts: the tab key passes them by.
  evaporatorEdit_->setFocusPolicy(Qt::NoFocus);
  sensor1Edit_->setFocusPolicy(Qt::NoFocus);
  evaporatorEdit_->setObjectName("EvaporatorEdit");
  sensor1Edit_->setObjectName("Sensor1Edit");
}

// Row 0 holds the headings, row 1 the min and max labels under the manual column, rows 2 and 3 the
// front and rear fan.
void SetupPage::BuildFans() {
  fans_ = new QGroupBox(this);
  auto* fans = new QGridLayout(fans_);
  positionLabel_ = new QLabel(fans_);
  modeLabel_ = new QLabel(fans_);
  manualLabel_ = new QLabel(fans_);
  minLabel_ = new QLabel(fans_);
  maxLabel_ = new QLabel(fans_);
  frontPosition_ = MakePanel(fans_);
  rearPosition_ = MakePanel(fans_);
  frontMode_ = MakeListBox(fans_);
  rearMode_ = MakeListBox(fans_);
  frontMode_->setAccessibleName("Front fan mode");
  rearMode_->setAccessibleName("Rear fan mode");
  frontManual_ = new QSlider(Qt::Horizontal, fans_);
  rearManual_ = new QSlider(Qt::Horizontal, fans_);
  frontRpm_ = new QLabel(fans_);
  rearRpm_ = new QLabel(fans_);
  for (QSlider* s : {frontManual_, rearManual_}) {
    s->setMinimumWidth(120);
    // Outside "Manual" the slider is not there to be used; its place is kept so that nothing
    // moves when it comes back.
    QSizePolicy keep = s->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    s->setSizePolicy(keep);
  }
  for (QLabel* l : {frontRpm_, rearRpm_}) {
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for the longest speed text plus a small margin, so the column does not jump as
    // the speed changes.
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance("2200 RPM") + 4);
    QSizePolicy keep = l->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    l->setSizePolicy(keep);
  }
  OnChosen(
      host_, frontMode_, [](FormModel& f) -> ComboBox& { return f.FrontFanModeComboBox; },
      [](ControlCentre& c) { c.FrontFanModeComboBoxChange(); });
  OnChosen(
      host_, rearMode_, [](FormModel& f) -> ComboBox& { return f.RearFanModeComboBox; },
      [](ControlCentre& c) { c.RearFanModeComboBoxChange(); });
  // A slider move writes the new position into the model and runs the change; Render leaves the
  // knob alone while it is held down.
  connect(frontManual_, &QSlider::valueChanged, this, [this](int v) {
    host_.Handle([&](ControlCentre& centre) {
      centre.form().FrontFanManual.position = v;
      centre.FrontFanManualChange();
    });
  });
  connect(rearManual_, &QSlider::valueChanged, this, [this](int v) {
    host_.Handle([&](ControlCentre& centre) {
      centre.form().RearFanManual.position = v;
      centre.RearFanManualChange();
    });
  });
  auto* minMax = new QHBoxLayout;
  minMax->addWidget(minLabel_);
  minMax->addStretch();
  minMax->addWidget(maxLabel_);
  modeLabel_->setBuddy(frontMode_);
  fans->addWidget(positionLabel_, 0, 0);
  fans->addWidget(modeLabel_, 0, 1);
  fans->addWidget(manualLabel_, 0, 2);
  fans->addLayout(minMax, 1, 2);
  fans->addWidget(frontPosition_, 2, 0);
  fans->addWidget(frontMode_, 2, 1);
  fans->addWidget(frontManual_, 2, 2);
  fans->addWidget(frontRpm_, 2, 3);
  fans->addWidget(rearPosition_, 3, 0);
  fans->addWidget(rearMode_, 3, 1);
  fans->addWidget(rearManual_, 3, 2);
  fans->addWidget(rearRpm_, 3, 3);
  fans->setColumnStretch(2, 1);

  // Object names matching the model's field names, given in one table so each control is named in
  // one place.
  const std::pair<QObject*, const char*> named[] = {
      {frontMode_, "FrontFanModeComboBox"},
      {rearMode_, "RearFanModeComboBox"},
      {frontManual_, "FrontFanManual"},
      {rearManual_, "RearFanManual"},
      {frontRpm_, "FrontFanManualRpm"},
      {rearRpm_, "RearFanManualRpm"},
      {manualLabel_, "ManualLabel"},
      {minLabel_, "MinLabel"},
      {maxLabel_, "MaxLabel"},
  };
  for (const auto& [object, name] : named) object->setObjectName(name);
}

// Each setter is guarded by a comparison with the widget's present state, so a widget whose value
// has not changed is left as it is.
void SetupPage::Render(const ControlCentre& centre) {
  const FormModel& f = centre.form();
  const WindowTexts& t = f.texts;
  RenderGroup(temperatures_, t.setupTemperatures);
  RenderGroup(fans_, t.setupFans);
  for (int c = 0; c < 4; ++c) RenderLabel(columns_[c], t.sensorColumns[c]);
  for (int i = 0; i < 5; ++i) RenderLabel(rowLabel_[i], t.sensorRowLabels[i]);
  if (evaporatorEdit_->text() != Q(f.EvaporatorEdit.text))
    evaporatorEdit_->setText(Q(f.EvaporatorEdit.text));
  PaintField(evaporatorEdit_, f.EvaporatorEdit.color);
  if (sensor1Edit_->text() != Q(f.Sensor1Edit.text)) sensor1Edit_->setText(Q(f.Sensor1Edit.text));
  sensor1Edit_->setEnabled(f.Sensor1Edit.enabled);
  for (int i = 0; i < 5; ++i) {
    // Row 0 has no location or Higher/Lower widgets; those array slots stay null.
    if (i > 0) {
      RenderCombo(location_[i], f.SetupSensorComboBox[i]);
      RenderCombo(highLow_[i], f.ParHighLow[i]);
    }
    RenderSpin(alm_[i], f.SensorAlm[i]);
    RenderSpin(shDn_[i], f.SensorShDn[i]);
    RenderLabel(limitNote_[i], f.SensorLimitNote[i]);
  }
  RenderLabel(positionLabel_, t.positionLabel);
  RenderLabel(modeLabel_, t.modeLabel);
  RenderLabel(manualLabel_, f.ManualLabel);
  RenderLabel(minLabel_, f.MinLabel);
  RenderLabel(maxLabel_, f.MaxLabel);
  RenderPanel(frontPosition_, t.frontPosition);
  RenderPanel(rearPosition_, t.rearPosition);
  RenderCombo(frontMode_, f.FrontFanModeComboBox);
  RenderCombo(rearMode_, f.RearFanModeComboBox);
  // Front and rear each pair their slider, speed label and model, so one loop draws both.
  const struct {
    QSlider* slider;
    QLabel* rpm;
    const TrackBar& model;
  } sliders[] = {{frontManual_, frontRpm_, f.FrontFanManual},
                 {rearManual_, rearRpm_, f.RearFanManual}};
  for (const auto& [slider, rpm, model] : sliders) {
    // Without the blocker, setRange and setValue would emit valueChanged, and the handler would
    // write the model's own value back and run the change again.
    const QSignalBlocker block(slider);
    // The range is set before the value so the value is not clamped to the old range. With range
    // 0..100 and a model of 500..2200 at 1200, setting the value first would leave it at 100.
    if (slider->minimum() != model.min || slider->maximum() != model.max)
      slider->setRange(model.min, model.max);
    if (!slider->isSliderDown() && slider->value() != model.position)
      slider->setValue(model.position);
    if (slider->isEnabled() != model.enabled) slider->setEnabled(model.enabled);
    // The form hides only the knob; a bare groove still looks like a control, so the slider
    // goes as a whole.
    if (slider->isVisibleTo(this) != model.sliderVisible) slider->setVisible(model.sliderVisible);
    // The speed text comes from the model's position, not the slider's, so 1200 shows as "1200"
    // followed by the RPM suffix even while the knob is held elsewhere.
    const QString speed = QString::number(model.position) + Q(text::kRpmSuffix);
    if (rpm->text() != speed) rpm->setText(speed);
    // isVisibleTo(this) compares against the page itself, so the check holds while the page is
    // hidden behind another one.
    if (rpm->isVisibleTo(this) != model.sliderVisible) rpm->setVisible(model.sliderVisible);
  }
}

}  // namespace glacien::unitpanel::ui
