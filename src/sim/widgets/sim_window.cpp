/*
 * Shows the simulated unit in a window. Its display and controls write to the SimUnit under the
 * backend's lock, then redraw. The backend's activity handler posts one queued Refresh for each
 * burst of activity, and Refresh reads every value back from the unit. The slider and checkbox
 * signals used fire only on user action, not when Refresh sets widgets. As a result, redrawing
 * never writes back into the unit.
 */
#include "sim/widgets/sim_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "sim/sim_backend.h"
#include "sim/sim_unit.h"

namespace glacien::sim {

namespace {

constexpr uint8_t kDegreeW = 0xB2;
constexpr uint8_t kDegreeE = 0xDF;

struct StatusChoice {
  int code;
  const char* name;
};
constexpr StatusChoice kStatuses[] = {
    {-1, "live model"},
    {0, "0 power up"},
    {1, "1 normal"},
    {2, "2 boot delay"},
    {5, "5 power down"},
    {6, "6 idle"},
    {7, "7 rest"},
    {80, "80 too slow"},
    {81, "81 restart delay"},
    {82, "82 fan failed"},
    {83, "83 sensor failed"},
    {84, "84 critical temperature"},
    {85, "85 temperature failure"},
    {86, "86 stop failure"},
    {87, "87 switch error"},
};

}  // namespace

QString SimWindow::DisplayText(const std::string& line, char charset) {
  QString out;
  for (unsigned char c : line) {
    // A byte is drawn as a degree sign only with its own character set. For example, 0xDF shows as
    // ° with 'E' but as '?' with 'W'. Other bytes outside printable ASCII also become '?'.
    const bool degree = (charset == 'W' && c == kDegreeW) || (charset == 'E' && c == kDegreeE);
    out += degree ? QChar(0x00B0) : (c >= 0x20 && c < 0x7F ? QChar(c) : QChar('?'));
  }
  return out;
}

SimWindow::SimWindow(SimUnit& unit, SimBackend& backend, QWidget* parent)
    : QWidget(parent), unit_(unit), backend_(backend) {
  setWindowTitle("Simulated Glacien unit");
  auto* layout = new QVBoxLayout(this);

  display_ = new QLabel(this);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSize(mono.pointSize() + 6);
  mono.setBold(true);
  display_->setFont(mono);
  display_->setStyleSheet(
      "QLabel { background: #243; color: #9f6; padding: 6px; border: 3px solid #111; }");
  display_->setAccessibleName("Unit display");
  layout->addWidget(display_);

  auto* sensors = new QGroupBox("Temperatures (\u00B0C)", this);
  auto* grid = new QGridLayout(sensors);
  // Sensors are numbered from 1 while the widget arrays count from 0, hence sensor = i + 1.
  for (int i = 0; i < 5; ++i) {
    const int sensor = i + 1;
    temps_[i] = new QSlider(Qt::Horizontal, sensors);
    // In tenths of a degree, so the slider spans -60.0 to 90.0 °C.
    temps_[i]->setRange(-600, 900);  // tenths
    tempLabels_[i] = new QLabel(sensors);
    tempLabels_[i]->setMinimumWidth(60);
    absent_[i] = new QCheckBox("absent", sensors);
    grid->addWidget(new QLabel(sensor == 1 ? QString("1 evaporator") : QString::number(sensor)), i,
                    0);
    grid->addWidget(temps_[i], i, 1);
    grid->addWidget(tempLabels_[i], i, 2);
    grid->addWidget(absent_[i], i, 3);
    // sliderMoved fires only while the user drags, not on setValue from Refresh, so a redraw never
    // sets the temperature again.
    connect(temps_[i], &QSlider::sliderMoved, this, [this, sensor](int tenths) {
      const auto lock = backend_.Lock();
      unit_.SetTemperature(sensor, tenths);
      Changed();
    });
    connect(absent_[i], &QCheckBox::clicked, this, [this, sensor, i](bool on) {
      const auto lock = backend_.Lock();
      if (on)
        unit_.SetAbsent(sensor);
      else
        unit_.SetTemperature(sensor, temps_[i]->value());
      Changed();
    });
  }
  auto* release = new QPushButton("Let the model run", sensors);
  connect(release, &QPushButton::clicked, this, [this] {
    const auto lock = backend_.Lock();
    for (int s = 1; s <= 5; ++s) unit_.ReleaseTemperature(s);
    unit_.ReleaseFan(false);
    unit_.ReleaseFan(true);
    unit_.ReleaseStatus();
    // Index 0 is kStatuses' first entry, "live model" with code -1, matching the released status.
    status_->setCurrentIndex(0);
    Changed();
  });
  grid->addWidget(release, 5, 1);
  layout->addWidget(sensors);

  auto* fans = new QGroupBox("Fans (RPM)", this);
  auto* fanGrid = new QGridLayout(fans);
  const char* fanNames[] = {"front", "rear"};
  for (int i = 0; i < 2; ++i) {
    fans_[i] = new QSlider(Qt::Horizontal, fans);
    fans_[i]->setRange(0, 3000);
    fanLabels_[i] = new QLabel(fans);
    fanGrid->addWidget(new QLabel(fanNames[i]), i, 0);
    fanGrid->addWidget(fans_[i], i, 1);
    fanGrid->addWidget(fanLabels_[i], i, 2);
    connect(fans_[i], &QSlider::sliderMoved, this, [this, i](int rpm) {
      const auto lock = backend_.Lock();
      unit_.SetFan(i == 1, rpm);
      Changed();
    });
  }
  layout->addWidget(fans);

  auto* controls = new QGroupBox("Unit", this);
  auto* row = new QGridLayout(controls);
  status_ = new QComboBox(controls);
  for (const StatusChoice& s : kStatuses) status_->addItem(s.name, s.code);
  connect(status_, &QComboBox::activated, this, [this](int index) {
    const auto lock = backend_.Lock();
    // Code -1 is the "live model" entry and hands the status back to the unit's model; any other
    // code is forced.
    const int code = status_->itemData(index).toInt();
    if (code < 0)
      unit_.ReleaseStatus();
    else
      unit_.SetStatus(code);
    Changed();
  });
  plug_ = new QPushButton(controls);
  connect(plug_, &QPushButton::clicked, this, [this] {
    const auto lock = backend_.Lock();
    unit_.plugged() ? unit_.Unplug() : unit_.Plug();
    Changed();
  });
  row->addWidget(new QLabel("Status code"), 0, 0);
  row->addWidget(status_, 0, 1);
  row->addWidget(plug_, 0, 2);
  const std::pair<const char*, FaultKind> faults[] = {{"No reply", FaultKind::kNoReply},
                                                      {"Reject", FaultKind::kReject},
                                                      {"27 bytes", FaultKind::kShort},
                                                      {"3-byte ack", FaultKind::kAck3},
                                                      {"Wrong packet", FaultKind::kWrongPacket}};
  auto* faultRow = new QHBoxLayout;
  faultRow->addWidget(new QLabel("Next request:"));
  for (const auto& [name, kind] : faults) {
    auto* b = new QPushButton(name, controls);
    // Copying kind by init-capture is needed because a structured binding cannot be captured
    // directly before C++20.
    connect(b, &QPushButton::clicked, this, [this, kind = kind] {
      const auto lock = backend_.Lock();
      unit_.InjectFault(kind, 1);
      Changed();
    });
    faultRow->addWidget(b);
  }
  row->addLayout(faultRow, 1, 0, 1, 3);
  state_ = new QLabel(controls);
  row->addWidget(state_, 2, 0, 1, 3);
  layout->addWidget(controls);

  // Redrawn when the unit was looked at (a transfer, a timed change, a control here), and only
  // once for a burst of them: a unit left alone costs the program no wake-up.
  backend_.SetActivityHandler([this] {
    // exchange returns the previous value, so when a refresh is already queued further activity
    // adds nothing. The flag is atomic and the redraw is queued to the window's thread, so the
    // handler may be called from any thread.
    if (refreshPosted_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Clearing the flag before redrawing means activity during Refresh queues one more
          // redraw rather than being lost.
          refreshPosted_ = false;
          Refresh();
        },
        Qt::QueuedConnection);
  });
  Refresh();
}

SimWindow::~SimWindow() {
  // Removes the handler so the backend never calls a lambda holding this destroyed window.
  backend_.SetActivityHandler(nullptr);
}

void SimWindow::Changed() {
  // Each control handler ends here, so the window shows its own change at once instead of waiting
  // for a queued refresh.
  backend_.Sync();
  Refresh();
}

void SimWindow::Refresh() {
  const auto lock = backend_.Lock();
  const char cs = unit_.charset();
  display_->setText(DisplayText(unit_.displayLine1(), cs) + "\n" +
                    DisplayText(unit_.displayLine2(), cs));
  for (int i = 0; i < 5; ++i) {
    const int tenths = unit_.temperatureTenths(i + 1);
    const bool absent = tenths == SimUnit::kAbsentTenths;
    // A slider the user is holding is not moved under them. An absent sensor keeps its slider at
    // the last value.
    if (!temps_[i]->isSliderDown() && !absent) temps_[i]->setValue(tenths);
    absent_[i]->setChecked(absent);
    // Tenths are shown with one decimal, e.g. 235 becomes "23.5".
    tempLabels_[i]->setText(absent ? QString("-99 (none)")
                                   : QString::number(tenths / 10.0, 'f', 1));
  }
  for (int i = 0; i < 2; ++i) {
    const int rpm = unit_.fanRpm(i == 1);
    if (!fans_[i]->isSliderDown()) fans_[i]->setValue(rpm);
    fanLabels_[i]->setText(QString::number(rpm));
  }
  plug_->setText(unit_.plugged() ? "Unplug" : "Plug in");
  state_->setText(QString("status %1, %2 h, display set %3, unit letter %4, boot %5 \u00B0C%6")
                      .arg(unit_.status())
                      .arg(unit_.hours())
                      .arg(QChar(cs))
                      .arg(QChar(unit_.unitLetter()))
                      .arg(unit_.bootTemperatureTenths() / 10.0)
                      .arg(unit_.shutdownNotices() ? ", shutdown notice received" : ""));
}

}  // namespace glacien::sim
