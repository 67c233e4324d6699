/*
 * Builds the System page: an overall group with the state, shutdown count-down, cancel and
 * firmware buttons, CPU speed and load graph, then five sensor rows and two fan rows. Render takes
 * a bare FormModel rather than a ControlCentre, so it can draw a model built elsewhere, such as
 * one made from the system service's properties by ServiceForm. Button clicks reach the centre
 * through host_.Handle, and a palette change queues a redraw through the same host.
 */
#include "unitpanel/ui/system_page.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/texts.h"
#include "unitpanel/ui/form_widgets.h"
#include "unitpanel/ui/load_graph.h"
#include "unitpanel/ui/qt_text.h"

namespace glacien::unitpanel::ui {

namespace {
// A panel's frame and margins around its text.
constexpr int kPanelPadding = 16;
}  // namespace

SystemPage::SystemPage(PageHost& host, QWidget* parent) : QWidget(parent), host_(host) {
  auto* layout = new QGridLayout(this);

  overallGroup_ = new QGroupBox(this);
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
  // Both buttons stay hidden until Render shows them from the model.
  cancelShutdown_->setVisible(false);
  // The onCancelShutdown callback, when set, runs before the click reaches the centre.
  connect(cancelShutdown_, &QPushButton::clicked, this, [this] {
    if (onCancelShutdown) onCancelShutdown();
    host_.Handle([](ControlCentre& c) { c.CancelShutdownClick(); });
  });
  updateFirmware_ = new QPushButton(overallGroup_);
  updateFirmware_->setVisible(false);
  connect(updateFirmware_, &QPushButton::clicked, this,
          [this] { host_.Handle([](ControlCentre& c) { c.UpdateFirmwareButtonClick(); }); });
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
  overall->addWidget(updateFirmware_, 3, 0);

  // The reading and state columns of both groups share their widths, so they line up, and are
  // wide enough for their longest texts ("-888°F", "2200 RPM", the fan mode "Low noise").
  const QFontMetrics metrics(font());
  // The value width is the wider of "-888°F" and "2200 RPM" plus the panel padding, so a
  // temperature and a fan speed fit in the same fixed column.
  const int valueWidth = std::max({metrics.horizontalAdvance(QString("-888") + QChar(0xB0) + "F"),
                                   metrics.horizontalAdvance("2200 RPM")}) +
                         kPanelPadding;
  const int statusWidth = metrics.horizontalAdvance("Low noise") + kPanelPadding;

  temperaturesGroup_ = new QGroupBox(this);
  auto* rows = new QGridLayout(temperaturesGroup_);
  for (int i = 0; i < 5; ++i) {
    // Row labels read "1:" to "5:" and are shown or hidden with their sensor's name in Render.
    rowLabel_[i] = new QLabel(QString::number(i + 1) + ":", temperaturesGroup_);
    showSensor_[i] = MakePanel(temperaturesGroup_);
    showSensor_[i]->setMinimumWidth(150);
    temp_[i] = MakePanel(temperaturesGroup_, Qt::AlignRight | Qt::AlignVCenter);
    // Fixed rather than minimum widths, so the temperature and fan columns line up across the two
    // groups whatever their texts.
    temp_[i]->setFixedWidth(valueWidth);
    tempStat_[i] = MakePanel(temperaturesGroup_, Qt::AlignCenter);
    tempStat_[i]->setFixedWidth(statusWidth);
    rows->addWidget(rowLabel_[i], i, 0);
    rows->addWidget(showSensor_[i], i, 1);
    rows->addWidget(temp_[i], i, 2);
    rows->addWidget(tempStat_[i], i, 3);
  }
  // The sensor name column takes the spare width.
  rows->setColumnStretch(1, 1);

  fansGroup_ = new QGroupBox(this);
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
  // An empty stretching row below the groups keeps them at the top.
  layout->setRowStretch(3, 1);

  const std::pair<QObject*, const char*> named[] = {
      {systemStat_, "SystemStatPanel"},
      {countDown_, "ShutdownCountDown"},
      {cancelShutdown_, "CancelShutdownButton"},
      {updateFirmware_, "UpdateFirmwareButton"},
      {cpuSpeed_, "CPUSpeedLoadPanel"},
      {loadGraph_, "CPULoadGraph"},
      {fan1Label_, "Fan1Label"},
      {fan2Label_, "Fan2Label"},
      {fanRpm1_, "FanRPM1"},
      {fanRpm2_, "FanRPM2"},
      {fan1Status_, "Fan1StatusLabel"},
      {fan2Status_, "Fan2StatusLabel"},
  };
  for (const auto& [object, name] : named) object->setObjectName(name);
  for (int i = 0; i < 5; ++i) {
    const QString n = QString::number(i + 1);
    showSensor_[i]->setObjectName("ShowSensor" + n);
    temp_[i]->setObjectName("Temp" + n);
    tempStat_[i]->setObjectName("TempStat" + n);
  }
}

void SystemPage::changeEvent(QEvent* event) {
  // The badges and panels take their colours from the theme.
  // Queued: the change reaches the controls inside after this page.
  if (event->type() == QEvent::PaletteChange)
    QMetaObject::invokeMethod(
        this, [this] { host_.Redraw(); }, Qt::QueuedConnection);
  // The base class still sees every change, palette changes included.
  QWidget::changeEvent(event);
}

// Texts are set again on every render, so a change of language or units in the model shows without
// rebuilding the page.
void SystemPage::Render(const FormModel& f) {
  const WindowTexts& t = f.texts;
  RenderGroup(overallGroup_, t.overall);
  RenderGroup(temperaturesGroup_, t.systemTemperatures);
  RenderGroup(fansGroup_, t.fans);
  RenderLabel(statusLabel_, t.statusLabel);
  RenderLabel(cpuSpeedLabel_, t.cpuSpeedLabel);
  RenderLabel(cpuLoadLabel_, t.cpuLoadLabel);
  RenderPanel(systemStat_, f.SystemStatPanel);
  RenderPanel(countDown_, f.ShutdownCountDown);
  // Offered for as long as the count-down runs: the same as closing, without losing the window.
  if (cancelShutdown_->text() != text::kCancelShutdown)
    cancelShutdown_->setText(text::kCancelShutdown);
  // The cancel button is tied to the count-down's visibility: it appears and disappears with it.
  cancelShutdown_->setVisible(f.ShutdownCountDown.visible);
  if (updateFirmware_->text() != Q(f.UpdateFirmwareButton.caption))
    updateFirmware_->setText(Q(f.UpdateFirmwareButton.caption));
  updateFirmware_->setVisible(f.UpdateFirmwareButton.visible);
  RenderPanel(cpuSpeed_, f.CPUSpeedLoadPanel);
  loadGraph_->setVisible(f.CPULoadGraph.visible);
  // Points are passed on every render, even while the graph is hidden.
  loadGraph_->SetPoints(f.CPULoadGraph.points);
  for (int i = 0; i < 5; ++i) {
    RenderPanel(showSensor_[i], f.ShowSensor[i]);
    RenderPanel(temp_[i], f.Temp[i]);
    RenderPanel(tempStat_[i], f.TempStat[i]);
    // A hidden sensor hides its whole row, its number label included.
    rowLabel_[i]->setVisible(f.ShowSensor[i].visible);
  }
  RenderPanel(fan1Label_, f.Fan1Label);
  RenderPanel(fan2Label_, f.Fan2Label);
  RenderPanel(fanRpm1_, f.FanRPM1);
  RenderPanel(fanRpm2_, f.FanRPM2);
  RenderPanel(fan1Status_, f.Fan1StatusLabel);
  RenderPanel(fan2Status_, f.Fan2StatusLabel);
}

}  // namespace glacien::unitpanel::ui
