#include "unitpanel/ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "unitpanel/core/texts.h"
#include "unitpanel/ui/history_view.h"
#include "unitpanel/ui/load_graph.h"
#include "unitpanel/ui/qt_text.h"

namespace glacien::unitpanel::ui {

namespace {

constexpr int kAnimateIntervalMs = 300;
// A panel's frame and margins around its text.
constexpr int kPanelPadding = 16;

QLabel* MakePanel(QWidget* parent, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* label = new QLabel(parent);
  label->setFrameShape(QFrame::Panel);
  label->setFrameShadow(QFrame::Sunken);
  label->setAutoFillBackground(true);
  label->setAlignment(align);
  label->setMargin(2);
  QPalette p = label->palette();
  p.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));  // silver
  label->setPalette(p);
  return label;
}

void RenderPanel(QLabel* label, const Panel& panel) {
  label->setText(Q(panel.caption));
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, ToQColor(panel.font, p));
  label->setPalette(p);
  label->setVisible(panel.visible);
}

void RenderLabel(QLabel* label, const Label& model) {
  label->setText(Q(model.caption));
  label->setEnabled(model.enabled);
  if (model.font != colour::kBlack) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, ToQColor(model.font, p));
    label->setPalette(p);
  }
}

void PaintField(QWidget* w, Colour c) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, ToQColor(c, QApplication::palette()));
  w->setPalette(p);
}

void RenderCombo(QComboBox* box, const ComboBox& model) {
  const QSignalBlocker block(box);
  QStringList items;
  for (const std::string& item : model.items) items << Q(item);
  bool same = box->count() == items.size();
  for (int i = 0; same && i < items.size(); ++i) same = box->itemText(i) == items[i];
  if (!same) {
    box->clear();
    box->addItems(items);
  }
  box->setCurrentIndex(model.itemIndex);
  if (box->isEditable() && box->currentText() != Q(model.text)) box->setEditText(Q(model.text));
  box->setEnabled(model.enabled);
  PaintField(box, model.color);
}

void RenderSpin(QSpinBox* spin, const SpinEdit& model) {
  const QSignalBlocker block(spin);
  if (spin->value() != model.Value() || spin->text() != Q(model.text))
    spin->setValue(model.Value());
  spin->setEnabled(model.enabled);
  PaintField(spin, model.color);
}

QIcon TrayImage(const QColor& colour) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(colour);
  p.setPen(QPen(Qt::white, 1));
  p.drawEllipse(1, 1, 14, 14);
  p.setPen(QPen(Qt::white, 1.5));
  // A six-armed snowflake: the cooler's mark.
  const QPointF c(8, 8);
  for (int i = 0; i < 3; ++i) {
    QLineF arm(c, c + QPointF(5, 0));
    arm.setAngle(90 + 60 * i);
    p.drawLine(QLineF(arm.p2(), c - (arm.p2() - c)));
  }
  return QIcon(pixmap);
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  tabs_ = new QTabWidget(this);
  tabs_->addTab(BuildSystemPage(), QString());
  tabs_->addTab(BuildSetupPage(), QString());
  tabs_->addTab(BuildDisplayPage(), QString());
  tabs_->addTab(BuildMiscPage(), QString());
  history_ = new HistoryView(this);
  tabs_->addTab(history_, "History");
  setCentralWidget(tabs_);
  statusBar()->setSizeGripEnabled(false);
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    if (centre_ != nullptr) centre_->form().activePage = index;
  });
  BuildTray();
  NameControls();
}

MainWindow::~MainWindow() = default;

// Controls carry the names of their model controls, so that tests and accessibility tools find
// them as the program's own vocabulary names them.
void MainWindow::NameControls() {
  const std::pair<QObject*, const char*> named[] = {
      {tabs_, "PageControl"},
      {systemStat_, "SystemStatPanel"},
      {countDown_, "ShutdownCountDown"},
      {cancelShutdown_, "CancelShutdownButton"},
      {cpuSpeed_, "CPUSpeedLoadPanel"},
      {loadGraph_, "CPULoadGraph"},
      {fan1Label_, "Fan1Label"},
      {fan2Label_, "Fan2Label"},
      {fanRpm1_, "FanRPM1"},
      {fanRpm2_, "FanRPM2"},
      {fan1Status_, "Fan1StatusLabel"},
      {fan2Status_, "Fan2StatusLabel"},
      {evaporatorEdit_, "EvaporatorEdit"},
      {sensor1Edit_, "Sensor1Edit"},
      {frontMode_, "FrontFanModeComboBox"},
      {rearMode_, "RearFanModeComboBox"},
      {frontManual_, "FrontFanManual"},
      {rearManual_, "RearFanManual"},
      {manualLabel_, "ManualLabel"},
      {minLabel_, "MinLabel"},
      {maxLabel_, "MaxLabel"},
      {primary_, "PrimaryTextComboBox"},
      {secondary_, "SecondaryTextComboBox"},
      {interval_, "DispLine1Int"},
      {iconShow_, "IconShowComboBox"},
      {warningHandling_, "WarningHandlingComboBox"},
      {viewLog_, "ViewLogButton"},
      {clearLog_, "ClearLogButton"},
      {errorView_, "ErrorViewButton"},
      {report_, "ReportButton"},
      {bootTemp_, "BootTempComboBox"},
      {celsius_, "CelsiusRadioButton"},
      {fahrenheit_, "FahrenheitRadioButton"},
      {operHours_, "OperHours"},
      {history_, "HistoryView"},
  };
  for (const auto& [object, name] : named) object->setObjectName(name);
  for (int i = 0; i < 5; ++i) {
    const QString n = QString::number(i + 1);
    showSensor_[i]->setObjectName("ShowSensor" + n);
    temp_[i]->setObjectName("Temp" + n);
    tempStat_[i]->setObjectName("TempStat" + n);
    alm_[i]->setObjectName("Sensor" + n + "Alm");
    shDn_[i]->setObjectName("Sensor" + n + "ShDn");
    if (i > 0) {
      location_[i]->setObjectName("SetupSensorComboBox" + n);
      highLow_[i]->setObjectName("ParHighLow" + n);
    }
  }
  for (int k = 0; k < 3; ++k) param_[k]->setObjectName("DispParam" + QString::number(k + 1));
}

void MainWindow::Handle(const std::function<void()>& handler) {
  if (centre_ == nullptr) return;
  handler();
  Render();
}

void MainWindow::OnChosen(QComboBox* box, std::function<ComboBox&(FormModel&)> model,
                          std::function<void()> handler) {
  connect(box, &QComboBox::activated, this, [this, model, handler](int index) {
    Handle([&] {
      model(centre_->form()).Select(index);
      handler();
    });
  });
}

void MainWindow::OnTyped(QComboBox* box, std::function<ComboBox&(FormModel&)> model,
                         std::function<void()> handler) {
  connect(box, &QComboBox::currentTextChanged, this, [this, model, handler](const QString& t) {
    Handle([&] {
      model(centre_->form()).SetText(S(t));
      handler();
    });
  });
}

QWidget* MainWindow::BuildSystemPage() {
  auto* page = new QWidget;
  auto* layout = new QGridLayout(page);

  overallGroup_ = new QGroupBox(page);
  auto* overall = new QGridLayout(overallGroup_);
  statusLabel_ = new QLabel(overallGroup_);
  systemStat_ = MakePanel(overallGroup_, Qt::AlignCenter);
  systemStat_->setMinimumWidth(170);
  QFont bold = systemStat_->font();
  bold.setBold(true);
  systemStat_->setFont(bold);
  countDown_ = new QLabel(overallGroup_);
  countDown_->setFont(bold);
  cancelShutdown_ = new QPushButton(overallGroup_);
  cancelShutdown_->setVisible(false);
  connect(cancelShutdown_, &QPushButton::clicked, this,
          [this] { Handle([&] { centre_->alarms.CancelShutdownClick(); }); });
  cpuSpeedLabel_ = new QLabel(overallGroup_);
  cpuSpeed_ = MakePanel(overallGroup_, Qt::AlignRight | Qt::AlignVCenter);
  cpuSpeed_->setMinimumWidth(80);
  cpuLoadLabel_ = new QLabel(overallGroup_);
  loadGraph_ = new LoadGraph(overallGroup_);
  overall->addWidget(statusLabel_, 0, 0);
  overall->addWidget(cpuSpeedLabel_, 0, 1);
  overall->addWidget(cpuLoadLabel_, 0, 2);
  overall->addWidget(systemStat_, 1, 0);
  overall->addWidget(cpuSpeed_, 1, 1);
  overall->addWidget(loadGraph_, 1, 2);
  overall->addWidget(countDown_, 2, 0, 1, 2);
  overall->addWidget(cancelShutdown_, 2, 2);

  // The reading and state columns of both groups share their widths, so they line up, and are
  // wide enough for their longest texts ("-888°F", "2200 RPM", the fan mode "Low noise").
  const QFontMetrics metrics(page->font());
  const int valueWidth = std::max({metrics.horizontalAdvance(QString("-888") + QChar(0xB0) + "F"),
                                   metrics.horizontalAdvance("2200 RPM")}) +
                         kPanelPadding;
  const int statusWidth = metrics.horizontalAdvance("Low noise") + kPanelPadding;

  temperaturesGroup_ = new QGroupBox(page);
  auto* rows = new QGridLayout(temperaturesGroup_);
  for (int i = 0; i < 5; ++i) {
    rowLabel_[i] = new QLabel(QString::number(i + 1) + ":", temperaturesGroup_);
    showSensor_[i] = MakePanel(temperaturesGroup_);
    showSensor_[i]->setMinimumWidth(150);
    temp_[i] = MakePanel(temperaturesGroup_, Qt::AlignRight | Qt::AlignVCenter);
    temp_[i]->setFixedWidth(valueWidth);
    tempStat_[i] = MakePanel(temperaturesGroup_, Qt::AlignCenter);
    tempStat_[i]->setFixedWidth(statusWidth);
    rows->addWidget(rowLabel_[i], i, 0);
    rows->addWidget(showSensor_[i], i, 1);
    rows->addWidget(temp_[i], i, 2);
    rows->addWidget(tempStat_[i], i, 3);
  }
  rows->setColumnStretch(1, 1);

  fansGroup_ = new QGroupBox(page);
  auto* fans = new QGridLayout(fansGroup_);
  fan1Label_ = MakePanel(fansGroup_);
  fan2Label_ = MakePanel(fansGroup_);
  fanRpm1_ = MakePanel(fansGroup_, Qt::AlignRight | Qt::AlignVCenter);
  fanRpm2_ = MakePanel(fansGroup_, Qt::AlignRight | Qt::AlignVCenter);
  fan1Status_ = MakePanel(fansGroup_, Qt::AlignCenter);
  fan2Status_ = MakePanel(fansGroup_, Qt::AlignCenter);
  for (QLabel* l : {fanRpm1_, fanRpm2_}) l->setFixedWidth(valueWidth);
  for (QLabel* l : {fan1Status_, fan2Status_}) l->setFixedWidth(statusWidth);
  fans->addWidget(fan1Label_, 0, 0);
  fans->addWidget(fanRpm1_, 0, 1);
  fans->addWidget(fan1Status_, 0, 2);
  fans->addWidget(fan2Label_, 1, 0);
  fans->addWidget(fanRpm2_, 1, 1);
  fans->addWidget(fan2Status_, 1, 2);
  fans->setColumnStretch(0, 1);

  layout->addWidget(overallGroup_, 0, 0);
  layout->addWidget(temperaturesGroup_, 1, 0);
  layout->addWidget(fansGroup_, 2, 0);
  layout->setRowStretch(3, 1);
  return page;
}

QWidget* MainWindow::BuildSetupPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  setupTemperatures_ = new QGroupBox(page);
  auto* grid = new QGridLayout(setupTemperatures_);
  for (int c = 0; c < 4; ++c) {
    columns_[c] = new QLabel(setupTemperatures_);
    grid->addWidget(columns_[c], 0, c + 1);
  }
  for (int i = 0; i < 5; ++i) {
    const int sensor = i + 1;
    setupRowLabel_[i] = new QLabel(setupTemperatures_);
    grid->addWidget(setupRowLabel_[i], i + 1, 0);
    if (i == 0) {
      evaporatorEdit_ = new QLineEdit(setupTemperatures_);
      evaporatorEdit_->setReadOnly(true);
      sensor1Edit_ = new QLineEdit(setupTemperatures_);
      sensor1Edit_->setReadOnly(true);
      grid->addWidget(evaporatorEdit_, 1, 1);
      grid->addWidget(sensor1Edit_, 1, 2);
    } else {
      location_[i] = new QComboBox(setupTemperatures_);
      location_[i]->setEditable(true);
      location_[i]->setInsertPolicy(QComboBox::NoInsert);
      location_[i]->setAccessibleName("Location of sensor " + QString::number(sensor));
      connect(location_[i], &QComboBox::currentTextChanged, this,
              [this, i, sensor](const QString& t) {
                Handle([&] {
                  ComboBox& model = centre_->form().SetupSensorComboBox[i];
                  const int index = location_[i]->currentIndex();
                  model.SetText(S(t));
                  if (index >= 0 && location_[i]->itemText(index) == t) model.itemIndex = index;
                  centre_->sensorSetup.SetupSensorComboBoxChange(sensor);
                });
              });
      highLow_[i] = new QComboBox(setupTemperatures_);
      OnChosen(
          highLow_[i], [i](FormModel& f) -> ComboBox& { return f.ParHighLow[i]; },
          [this, sensor] { centre_->sensorSetup.ParHighLowChange(sensor); });
      grid->addWidget(location_[i], i + 1, 1);
      grid->addWidget(highLow_[i], i + 1, 2);
    }
    for (auto* spins : {&alm_, &shDn_}) {
      QSpinBox* spin = new QSpinBox(setupTemperatures_);
      spin->setRange(-999, 999);
      (*spins)[i] = spin;
    }
    alm_[i]->setAccessibleName("Warning limit of sensor " + QString::number(sensor));
    shDn_[i]->setAccessibleName("Shut-down limit of sensor " + QString::number(sensor));
    connect(alm_[i], &QSpinBox::valueChanged, this, [this, i, sensor](int v) {
      Handle([&] {
        centre_->form().SensorAlm[i].text = std::to_string(v);
        centre_->sensorSetup.SensorAlmChange(sensor);
      });
    });
    connect(shDn_[i], &QSpinBox::valueChanged, this, [this, i, sensor](int v) {
      Handle([&] {
        centre_->form().SensorShDn[i].text = std::to_string(v);
        centre_->sensorSetup.SensorShDnChange(sensor);
      });
    });
    grid->addWidget(alm_[i], i + 1, 3);
    grid->addWidget(shDn_[i], i + 1, 4);
  }
  grid->setColumnStretch(1, 1);

  setupFans_ = new QGroupBox(page);
  auto* fans = new QGridLayout(setupFans_);
  positionLabel_ = new QLabel(setupFans_);
  modeLabel_ = new QLabel(setupFans_);
  manualLabel_ = new QLabel(setupFans_);
  minLabel_ = new QLabel(setupFans_);
  maxLabel_ = new QLabel(setupFans_);
  frontPosition_ = MakePanel(setupFans_);
  rearPosition_ = MakePanel(setupFans_);
  frontMode_ = new QComboBox(setupFans_);
  rearMode_ = new QComboBox(setupFans_);
  frontMode_->setAccessibleName("Front fan mode");
  rearMode_->setAccessibleName("Rear fan mode");
  frontManual_ = new QSlider(Qt::Horizontal, setupFans_);
  rearManual_ = new QSlider(Qt::Horizontal, setupFans_);
  for (QSlider* s : {frontManual_, rearManual_}) {
    s->setRange(600, 2200);
    s->setMinimumWidth(120);
  }
  OnChosen(
      frontMode_, [](FormModel& f) -> ComboBox& { return f.FrontFanModeComboBox; },
      [this] { centre_->fanSetup.FrontFanModeComboBoxChange(); });
  OnChosen(
      rearMode_, [](FormModel& f) -> ComboBox& { return f.RearFanModeComboBox; },
      [this] { centre_->fanSetup.RearFanModeComboBoxChange(); });
  connect(frontManual_, &QSlider::valueChanged, this, [this](int v) {
    Handle([&] {
      centre_->form().FrontFanManual.position = v;
      centre_->fanSetup.FrontFanManualChange();
    });
  });
  connect(rearManual_, &QSlider::valueChanged, this, [this](int v) {
    Handle([&] {
      centre_->form().RearFanManual.position = v;
      centre_->fanSetup.RearFanManualChange();
    });
  });
  auto* minMax = new QHBoxLayout;
  minMax->addWidget(minLabel_);
  minMax->addStretch();
  minMax->addWidget(maxLabel_);
  fans->addWidget(positionLabel_, 0, 0);
  fans->addWidget(modeLabel_, 0, 1);
  fans->addWidget(manualLabel_, 0, 2);
  fans->addLayout(minMax, 1, 2);
  fans->addWidget(frontPosition_, 2, 0);
  fans->addWidget(frontMode_, 2, 1);
  fans->addWidget(frontManual_, 2, 2);
  fans->addWidget(rearPosition_, 3, 0);
  fans->addWidget(rearMode_, 3, 1);
  fans->addWidget(rearManual_, 3, 2);
  layout->addWidget(setupTemperatures_);
  layout->addWidget(setupFans_);
  layout->addStretch();
  return page;
}

QWidget* MainWindow::BuildDisplayPage() {
  auto* page = new QWidget;
  auto* layout = new QGridLayout(page);
  line1Group_ = new QGroupBox(page);
  auto* l1 = new QGridLayout(line1Group_);
  line1Hint_ = new QLabel(line1Group_);
  primaryLabel_ = new QLabel(line1Group_);
  secondaryLabel_ = new QLabel(line1Group_);
  intervalLabel_ = new QLabel(line1Group_);
  primary_ = new QComboBox(line1Group_);
  secondary_ = new QComboBox(line1Group_);
  for (QComboBox* box : {primary_, secondary_}) {
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->lineEdit()->setMaxLength(16);
    // Wide enough for the whole 16 characters the unit's display can show.
    box->setMinimumContentsLength(16);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  }
  interval_ = new QComboBox(line1Group_);
  OnTyped(
      primary_, [](FormModel& f) -> ComboBox& { return f.PrimaryTextComboBox; },
      [this] { centre_->displaySetup.PrimaryTextComboBoxChange(); });
  OnTyped(
      secondary_, [](FormModel& f) -> ComboBox& { return f.SecondaryTextComboBox; },
      [this] { centre_->displaySetup.SecondaryTextComboBoxChange(); });
  OnChosen(
      interval_, [](FormModel& f) -> ComboBox& { return f.DispLine1Int; },
      [this] { centre_->displaySetup.DispLine1IntChange(); });
  l1->addWidget(line1Hint_, 0, 0, 1, 2);
  l1->addWidget(primaryLabel_, 1, 0);
  l1->addWidget(primary_, 1, 1);
  l1->addWidget(secondaryLabel_, 2, 0);
  l1->addWidget(secondary_, 2, 1);
  l1->addWidget(intervalLabel_, 3, 0);
  l1->addWidget(interval_, 3, 1);

  line2Group_ = new QGroupBox(page);
  auto* l2 = new QGridLayout(line2Group_);
  line2Hint_ = new QLabel(line2Group_);
  l2->addWidget(line2Hint_, 0, 0, 1, 2);
  for (int k = 0; k < 3; ++k) {
    parameterLabel_[k] = new QLabel(line2Group_);
    param_[k] = new QComboBox(line2Group_);
    OnChosen(
        param_[k], [k](FormModel& f) -> ComboBox& { return f.DispParam[k]; },
        [this, k] { centre_->displaySetup.DispParamChange(k + 1); });
    l2->addWidget(parameterLabel_[k], k + 1, 0);
    l2->addWidget(param_[k], k + 1, 1);
  }

  trayGroup_ = new QGroupBox(page);
  auto* tray = new QVBoxLayout(trayGroup_);
  trayHintLabel_ = new QLabel(trayGroup_);
  iconShow_ = new QComboBox(trayGroup_);
  iconShow_->setEditable(true);
  iconShow_->setInsertPolicy(QComboBox::NoInsert);
  OnTyped(
      iconShow_, [](FormModel& f) -> ComboBox& { return f.IconShowComboBox; },
      [this] { centre_->trayHint.IconShowComboBoxChange(); });
  tray->addWidget(trayHintLabel_);
  tray->addWidget(iconShow_);

  warningGroup_ = new QGroupBox(page);
  auto* warning = new QVBoxLayout(warningGroup_);
  warningHint_ = new QLabel(warningGroup_);
  warningHandling_ = new QComboBox(warningGroup_);
  warningHandling_->setEditable(true);
  warningHandling_->setInsertPolicy(QComboBox::NoInsert);
  OnTyped(
      warningHandling_, [](FormModel& f) -> ComboBox& { return f.WarningHandlingComboBox; },
      [this] { centre_->displaySetup.WarningHandlingComboBoxChange(); });
  warning->addWidget(warningHint_);
  warning->addWidget(warningHandling_);

  layout->addWidget(line1Group_, 0, 0);
  layout->addWidget(line2Group_, 0, 1);
  layout->addWidget(trayGroup_, 1, 0);
  layout->addWidget(warningGroup_, 1, 1);
  layout->setRowStretch(2, 1);
  return page;
}

QWidget* MainWindow::BuildMiscPage() {
  auto* page = new QWidget;
  auto* layout = new QGridLayout(page);
  operationLogGroup_ = new QGroupBox(page);
  auto* op = new QHBoxLayout(operationLogGroup_);
  viewLog_ = new QPushButton(operationLogGroup_);
  clearLog_ = new QPushButton(operationLogGroup_);
  op->addWidget(viewLog_);
  op->addWidget(clearLog_);
  errorLogGroup_ = new QGroupBox(page);
  auto* err = new QHBoxLayout(errorLogGroup_);
  errorView_ = new QPushButton(errorLogGroup_);
  report_ = new QPushButton(errorLogGroup_);
  err->addWidget(errorView_);
  err->addWidget(report_);
  connect(viewLog_, &QPushButton::clicked, this, [this] {
    Handle([&] {
      if (onViewLog) onViewLog();
    });
  });
  connect(clearLog_, &QPushButton::clicked, this, [this] {
    Handle([&] {
      if (onClearLog) onClearLog();
    });
  });
  connect(errorView_, &QPushButton::clicked, this, [this] {
    Handle([&] {
      if (onViewErrorLog) onViewErrorLog();
    });
  });
  connect(report_, &QPushButton::clicked, this, [this] {
    Handle([&] {
      if (onReport) onReport();
    });
  });

  bootGroup_ = new QGroupBox(page);
  auto* boot = new QHBoxLayout(bootGroup_);
  bootLabel_ = new QLabel(bootGroup_);
  bootTemp_ = new QComboBox(bootGroup_);
  OnChosen(
      bootTemp_, [](FormModel& f) -> ComboBox& { return f.BootTempComboBox; },
      [this] { centre_->fanSetup.BootTempComboBoxChange(); });
  boot->addWidget(bootLabel_);
  boot->addWidget(bootTemp_);

  formatGroup_ = new QGroupBox(page);
  auto* format = new QVBoxLayout(formatGroup_);
  celsius_ = new QRadioButton(formatGroup_);
  fahrenheit_ = new QRadioButton(formatGroup_);
  connect(celsius_, &QRadioButton::clicked, this, [this] {
    Handle([&] {
      centre_->form().CelsiusRadioButton.checked = true;
      centre_->form().FahrenheitRadioButton.checked = false;
      centre_->unitSwitch.CelsiusRadioButtonClick();
    });
  });
  connect(fahrenheit_, &QRadioButton::clicked, this, [this] {
    Handle([&] {
      centre_->form().FahrenheitRadioButton.checked = true;
      centre_->form().CelsiusRadioButton.checked = false;
      centre_->unitSwitch.FahrenheitRadioButtonClick();
    });
  });
  format->addWidget(celsius_);
  format->addWidget(fahrenheit_);

  totalGroup_ = new QGroupBox(page);
  auto* total = new QHBoxLayout(totalGroup_);
  hoursLabel_ = new QLabel(totalGroup_);
  operHours_ = MakePanel(totalGroup_, Qt::AlignRight | Qt::AlignVCenter);
  operHours_->setMinimumWidth(72);
  total->addWidget(hoursLabel_);
  total->addWidget(operHours_);

  layout->addWidget(operationLogGroup_, 0, 0);
  layout->addWidget(errorLogGroup_, 0, 1);
  layout->addWidget(bootGroup_, 1, 0);
  layout->addWidget(formatGroup_, 1, 1);
  layout->addWidget(totalGroup_, 2, 0);
  layout->setRowStretch(3, 1);
  return page;
}

void MainWindow::BuildTray() {
  images_ = {TrayImage(QColor(0x1E, 0x6F, 0xC8)), TrayImage(QColor(0xD0, 0x20, 0x20)),
             TrayImage(QColor(0x80, 0x80, 0x80))};
  setWindowIcon(images_[0]);
  tray_ = new QSystemTrayIcon(images_[0], this);
  trayMenu_ = new QMenu(this);
  trayMenu_->addAction("Open", this, [this] { Handle([&] { centre_->Open1Click(); }); });
  cancelAction_ = trayMenu_->addAction(text::kCancelShutdown, this, [this] {
    Handle([&] { centre_->alarms.CancelShutdownClick(); });
  });
  cancelAction_->setVisible(false);
  trayMenu_->addSeparator();
  trayMenu_->addAction("About", this, [this] { Handle([&] { centre_->About1Click(); }); });
  trayMenu_->addSeparator();
  trayMenu_->addAction("Exit", this, [this] { Handle([&] { centre_->Exit1Click(); }); });
  tray_->setContextMenu(trayMenu_);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::DoubleClick) BringToFront();
  });
  animation_ = new QTimer(this);
  animation_->setInterval(kAnimateIntervalMs);
  connect(animation_, &QTimer::timeout, this, [this] {
    trayImage_ = (trayImage_ + 1) % 2;
    tray_->setIcon(images_[trayImage_]);
  });
  if (QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
}

void MainWindow::Attach(ControlCentre& centre, QString helpFile) {
  centre_ = &centre;
  helpFile_ = std::move(helpFile);
  Render();
}

void MainWindow::Render() {
  if (centre_ == nullptr) return;
  const FormModel& f = centre_->form();
  const WindowTexts& t = f.texts;
  setWindowTitle(Q(t.caption));
  {
    const QSignalBlocker block(tabs_);
    for (int i = 0; i < 4; ++i) tabs_->setTabText(i, Q(t.pages[i]));
    if (f.activePage >= 0 && f.activePage < tabs_->count() - 1 &&
        tabs_->currentIndex() < tabs_->count() - 1)
      tabs_->setCurrentIndex(f.activePage);
  }
  // System
  overallGroup_->setTitle(Q(t.overall.caption));
  temperaturesGroup_->setTitle(Q(t.systemTemperatures.caption));
  fansGroup_->setTitle(Q(t.fans.caption));
  RenderLabel(statusLabel_, t.statusLabel);
  RenderLabel(cpuSpeedLabel_, t.cpuSpeedLabel);
  RenderLabel(cpuLoadLabel_, t.cpuLoadLabel);
  RenderPanel(systemStat_, f.SystemStatPanel);
  RenderPanel(countDown_, f.ShutdownCountDown);
  // Offered for as long as the count-down runs: the same as closing, without losing the window.
  cancelShutdown_->setText(text::kCancelShutdown);
  cancelShutdown_->setVisible(f.ShutdownCountDown.visible);
  cancelAction_->setVisible(f.ShutdownCountDown.visible);
  RenderPanel(cpuSpeed_, f.CPUSpeedLoadPanel);
  loadGraph_->setVisible(f.CPULoadGraph.visible);
  loadGraph_->SetPoints(f.CPULoadGraph.points);
  for (int i = 0; i < 5; ++i) {
    RenderPanel(showSensor_[i], f.ShowSensor[i]);
    RenderPanel(temp_[i], f.Temp[i]);
    RenderPanel(tempStat_[i], f.TempStat[i]);
    rowLabel_[i]->setVisible(f.ShowSensor[i].visible);
  }
  RenderPanel(fan1Label_, f.Fan1Label);
  RenderPanel(fan2Label_, f.Fan2Label);
  RenderPanel(fanRpm1_, f.FanRPM1);
  RenderPanel(fanRpm2_, f.FanRPM2);
  RenderPanel(fan1Status_, f.Fan1StatusLabel);
  RenderPanel(fan2Status_, f.Fan2StatusLabel);
  // Setup
  setupTemperatures_->setTitle(Q(t.setupTemperatures.caption));
  setupFans_->setTitle(Q(t.setupFans.caption));
  for (int c = 0; c < 4; ++c) RenderLabel(columns_[c], t.sensorColumns[c]);
  for (int i = 0; i < 5; ++i) RenderLabel(setupRowLabel_[i], t.sensorRowLabels[i]);
  evaporatorEdit_->setText(Q(f.EvaporatorEdit.text));
  PaintField(evaporatorEdit_, f.EvaporatorEdit.color);
  sensor1Edit_->setText(Q(f.Sensor1Edit.text));
  sensor1Edit_->setEnabled(f.Sensor1Edit.enabled);
  for (int i = 0; i < 5; ++i) {
    if (i > 0) {
      RenderCombo(location_[i], f.SetupSensorComboBox[i]);
      RenderCombo(highLow_[i], f.ParHighLow[i]);
    }
    RenderSpin(alm_[i], f.SensorAlm[i]);
    RenderSpin(shDn_[i], f.SensorShDn[i]);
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
  for (auto [slider, model] :
       {std::pair{frontManual_, &f.FrontFanManual}, std::pair{rearManual_, &f.RearFanManual}}) {
    const QSignalBlocker block(slider);
    slider->setValue(model->position);
    slider->setEnabled(model->enabled);
    // A hidden knob: the groove stays, the handle is not drawn.
    slider->setStyleSheet(model->sliderVisible ? QString()
                                               : "QSlider::handle { background: transparent; "
                                                 "border: none; }");
  }
  // Display
  line1Group_->setTitle(Q(t.displayLine1.caption));
  line2Group_->setTitle(Q(t.displayLine2.caption));
  trayGroup_->setTitle(Q(t.trayIcon.caption));
  warningGroup_->setTitle(Q(t.warningHandling.caption));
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
  RenderCombo(primary_, f.PrimaryTextComboBox);
  RenderCombo(secondary_, f.SecondaryTextComboBox);
  RenderCombo(interval_, f.DispLine1Int);
  RenderCombo(iconShow_, f.IconShowComboBox);
  RenderCombo(warningHandling_, f.WarningHandlingComboBox);
  // Misc.
  operationLogGroup_->setTitle(Q(t.operationLog.caption));
  errorLogGroup_->setTitle(Q(t.errorLog.caption));
  bootGroup_->setTitle(Q(t.bootControl.caption));
  formatGroup_->setTitle(Q(t.temperatureFormat.caption));
  totalGroup_->setTitle(Q(t.total.caption));
  viewLog_->setText(Q(t.viewLogButton.caption));
  clearLog_->setText(Q(t.clearLogButton.caption));
  errorView_->setText(Q(t.errorViewButton.caption));
  report_->setText(Q(t.reportButton.caption));
  RenderLabel(bootLabel_, t.bootLabel);
  RenderLabel(hoursLabel_, t.TotalHourlabel);
  RenderPanel(operHours_, f.OperHours);
  {
    ComboBox drawn = f.BootTempComboBox;  // the items follow the unit shown
    for (size_t i = 0; i < drawn.items.size(); ++i)
      drawn.items[i] = centre_->fanSetup.BootTempComboBoxDrawItem(static_cast<int>(i));
    RenderCombo(bootTemp_, drawn);
  }
  {
    const QSignalBlocker a(celsius_), b(fahrenheit_);
    celsius_->setText(Q(f.CelsiusRadioButton.caption));
    fahrenheit_->setText(Q(f.FahrenheitRadioButton.caption));
    celsius_->setChecked(f.CelsiusRadioButton.checked);
    fahrenheit_->setChecked(f.FahrenheitRadioButton.checked);
  }
  history_->SetHistory(centre_->context().history, centre_->context().IsCelsius);
  std::array<std::string, 5> names;
  for (int i = 1; i < 5; ++i) {
    const std::string& name = centre_->context().sensors[i].name;
    // Only a location the user set names a line; "N/A" and "Optional" keep the number.
    if (name != "N/A" && name != "Optional") names[i] = name;
  }
  history_->SetSensorNames(names);
}

void MainWindow::BringToFront() {
  showNormal();
  raise();
  activateWindow();
}

void MainWindow::ShowHelp(int context) {
  QUrl url = QUrl::fromLocalFile(helpFile_);
  url.setFragment(context == 0 ? QString("contents") : "context-" + QString::number(context));
  lastHelpUrl_ = url.toString();
  if (qEnvironmentVariableIsEmpty("GLACIEN_NO_EXTERNAL_VIEWER")) QDesktopServices::openUrl(url);
}

void MainWindow::StatusBarChanged(const std::string& text) {
  statusBar()->showMessage(Q(text));
}

void MainWindow::ReportProblem(const std::string& text) {
  statusBar()->showMessage(Q(text));
}

void MainWindow::MarkUrgent() {
  QApplication::alert(this);
}

void MainWindow::Quit() {
  close();
}

void MainWindow::SetAnimate(bool on) {
  if (on && !animation_->isActive()) animation_->start();
  if (!on && animation_->isActive()) {
    animation_->stop();
    ShowImage0();
  }
}

void MainWindow::ShowImage0() {
  trayImage_ = 0;
  tray_->setIcon(images_[noUnit_ ? 2 : 0]);
}

void MainWindow::ShowNoUnit(bool noUnit) {
  noUnit_ = noUnit;
  if (!animation_->isActive()) ShowImage0();
}

void MainWindow::SetHint(const std::string& hint) {
  tray_->setToolTip(Q(hint));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (centre_ != nullptr && !closing_) centre_->FormClose();
  closing_ = true;
  tray_->hide();
  event->accept();
  QApplication::quit();
}

void MainWindow::changeEvent(QEvent* event) {
  // Minimising hides the window to the tray; the program keeps working as before.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && tray_->isVisible())
    QTimer::singleShot(0, this, &QWidget::hide);
  QMainWindow::changeEvent(event);
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && centre_ != nullptr) {
    centre_->form().activePage = tabs_->currentIndex();
    centre_->HelpKeyReleased();
    event->accept();
    return;
  }
  QMainWindow::keyReleaseEvent(event);
}

}  // namespace glacien::unitpanel::ui
