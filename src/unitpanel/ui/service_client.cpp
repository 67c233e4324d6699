/*
 * Shows, in the main window acting as a client, the state of a system service that holds the unit
 * over D-Bus. ServiceClient reads all properties once with GetAll, merges each PropertiesChanged
 * signal into properties_, and watches who owns the bus name to see the service leave or start
 * again. Every change rebuilds the whole form from the property map through ServiceForm and hands
 * it to the window. The window's cancel calls CancelShutdown, whose answer or error goes to the
 * window and to the trace. While gone_ is set, late replies and signals cannot replace the
 * "service stopped" view.
 */
#include "unitpanel/ui/service_client.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QMessageBox>

#include "common/guard.h"
#include "unitpanel/core/cpu_monitor.h"
#include "unitpanel/core/live_status.h"
#include "unitpanel/core/texts.h"
#include "unitpanel/core/window_texts.h"
#include "unitpanel/ui/main_window.h"

namespace glacien::unitpanel::ui {

namespace {

// The service's interface has the same name as its bus name, so kName also serves as the interface
// in GetAll and in CancelShutdown.
constexpr const char* kName = "io.github.glacien.UnitPanel1";
constexpr const char* kPath = "/io/github/glacien/UnitPanel1";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// Long enough for polkit to ask for an administrator's password.
constexpr int kCancelTimeoutMs = 120000;

constexpr const char* kHeldByService =
    "The system service holds the unit; this window shows its state.";
constexpr const char* kServiceGone =
    "The system service has stopped: nothing protects the PC now. Start the window again to "
    "run its own protection.";

// A condition's word on the bus as the window's state text and colour.
Panel ConditionPanel(const QString& condition) {
  if (condition == "normal") return {text::kNormal, colour::kGreen};
  if (condition == "warning") return {text::kWarning, colour::kOrange};
  if (condition == "critical") return {text::kAlarm, colour::kRed};
  // Any other word, including the empty one of a missing property, shows unknown in gray.
  return {text::kUnknown, colour::kGray};
}

int Int(const QVariantMap& map, const char* key, int otherwise = -1) {
  const QVariant v = map.value(key);
  // A missing key gives `otherwise`, which callers read as no reading. A value that is not a
  // number gives toInt's 0.
  return v.isValid() ? v.toInt() : otherwise;
}

// Bus values as plain Qt types: variants unwrapped, the sensors' aa{sv} as a list of maps.
QVariant Plain(QVariant value) {
  // One layer of D-Bus variant is unwrapped first. A QDBusArgument left after that is read as an
  // array of a{sv} maps.
  if (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
    value = value.value<QDBusVariant>().variant();
  if (value.metaType() != QMetaType::fromType<QDBusArgument>()) return value;
  const auto argument = value.value<QDBusArgument>();
  QVariantList list;
  argument.beginArray();
  while (!argument.atEnd()) {
    QVariantMap fields;
    argument >> fields;
    // Recursing here unwraps variants nested inside a sensor's fields too.
    for (auto field = fields.begin(); field != fields.end(); ++field) *field = Plain(*field);
    list.append(fields);
  }
  argument.endArray();
  return list;
}

QVariantMap PlainMap(const QVariantMap& map) {
  QVariantMap plain;
  for (auto p = map.begin(); p != map.end(); ++p) plain.insert(p.key(), Plain(p.value()));
  return plain;
}

std::string S(const QString& text) {
  return text.toStdString();
}

}  // namespace

// The form is built from scratch each time, so a missing property falls back to the defaults. The
// empty map gives an unknown state, no count-down and no readings.
FormModel ServiceForm(const QVariantMap& properties) {
  FormModel f;
  SetWindowTexts(f);
  Panel& state = f.SystemStatPanel;
  // The unit's own state, unless a sensor makes the condition worse than the unit does: then,
  // as in the window's own protection, the sensor's state.
  const QString condition = properties.value("Condition").toString();
  state = ConditionPanel(condition);
  // The service's own State text is used only when Condition equals UnitCondition. Example:
  // Condition "critical" with UnitCondition "warning" keeps the alarm word, because a sensor made
  // it worse.
  if (const QString shown = properties.value("State").toString();
      !shown.isEmpty() && condition == properties.value("UnitCondition").toString())
    state.caption = S(shown);
  // When the unit is not connected only the font turns gray; the condition's colour stays.
  if (properties.value("Connection").toString() != "connected") state.font = colour::kGray;

  const int left = Int(properties, "CountdownSeconds");
  f.ShutdownCountDown.visible = left >= 0;
  // Example: CountdownSeconds 42 gives "PC power-off in 42 s". An absent value gives -1, which
  // hides the count-down.
  f.ShutdownCountDown.caption =
      left >= 0 ? "PC power-off in " + std::to_string(left) + " s" : std::string();
  if (properties.value("Cancelled").toBool()) f.statusBar = text::kShutdownCancelled;

  const int mhz = Int(properties, "CpuMhz"), load = Int(properties, "CpuLoad");
  f.CPUSpeedLoadPanel.caption = mhz >= 0 ? CpuSpeedCaption(mhz) : text::kNoReading;
  f.CPULoadGraph.visible = load >= 0;
  // The graph gets only the latest load, as a single point.
  if (load >= 0) f.CPULoadGraph.points = {load};

  for (const QVariant& entry : properties.value("Sensors").toList()) {
    const QVariantMap sensor = entry.toMap();
    // Sensors are numbered from 1, so number 1 goes to slot 0. A missing number gives -1 and is
    // skipped, as is anything past the form's five slots.
    const int i = Int(sensor, "number", 0) - 1;
    if (i < 0 || i >= 5) continue;
    const bool present = sensor.value("present").toBool();
    for (Panel* p : {&f.ShowSensor[i], &f.Temp[i], &f.TempStat[i]}) p->visible = present;
    const QString location = sensor.value("location").toString();
    f.ShowSensor[i].caption = !location.isEmpty() ? S(location)
                              : i == 0            ? text::kEvaporator
                                                  : text::kOptional;
    f.Temp[i].caption = sensor.contains("temperature_c")
                            ? TemperatureText(sensor.value("temperature_c").toInt(), true)
                            : text::kNoReading;
    // This assignment replaces the whole panel and with it the visibility set above, so the next
    // line sets visibility again.
    f.TempStat[i] = ConditionPanel(sensor.value("condition").toString());
    f.TempStat[i].visible = present;
  }

  // The table holds references, so the loop writes straight into f's fan panels.
  const struct {
    const char* property;
    Panel& rpm;
    Panel& status;
  } fans[] = {{"FrontFanRpm", f.FanRPM1, f.Fan1StatusLabel},
              {"RearFanRpm", f.FanRPM2, f.Fan2StatusLabel}};
  for (const auto& fan : fans) {
    const int rpm = Int(properties, fan.property);
    // -1 (absent) gives no reading, 0 gives a stopped fan in red, and anything else, such as 1200,
    // gives "1200" with the rpm suffix and normal in green.
    if (rpm < 0) {
      fan.rpm = {text::kNoReading, colour::kGray};
      fan.status = {text::kUnknown, colour::kGray};
    } else if (rpm == 0) {
      fan.rpm = {text::kZeroRpm, colour::kBlack};
      fan.status = {text::kStopped, colour::kRed};
    } else {
      fan.rpm = {std::to_string(rpm) + text::kRpmSuffix, colour::kBlack};
      fan.status = {text::kNormal, colour::kGreen};
    }
  }
  return f;
}

bool ServiceClient::ServiceRuns(const QDBusConnection& bus) {
  // isServiceRegistered asks the bus and waits for its reply.
  return bus.isConnected() && bus.interface() != nullptr &&
         bus.interface()->isServiceRegistered(kName).value();
}

ServiceClient::ServiceClient(MainWindow& window, QDBusConnection bus,
                             std::function<void(const std::string&)> trace)
    : QObject(&window), window_(window), bus_(std::move(bus)), trace_(std::move(trace)) {
  // An empty form stands until the first GetAll answers.
  form_ = ServiceForm({});
  // The signal is taken for every interface on the path; OnPropertiesChanged keeps only kName's.
  bus_.connect(kName, kPath, kProperties, "PropertiesChanged", this,
               SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList)));
  auto* watcher =
      new QDBusServiceWatcher(kName, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &ServiceClient::OnOwnerChanged);
  window_.ShowAsClient([this] { Cancel(); });
  // Both subscriptions are made before the first read.
  ReadAll();
}

void ServiceClient::ReadAll() {
  QDBusMessage call = QDBusMessage::createMethodCall(kName, kPath, kProperties, "GetAll");
  call << QString(kName);
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<QVariantMap> reply = *w;
    // A failed read leaves the properties as they were. A reply that comes after the service left
    // is dropped.
    if (reply.isError() || gone_) return;
    properties_ = PlainMap(reply.value());
    Show();
  });
}

void ServiceClient::OnPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                        const QStringList& invalidated) {
  if (interface != kName || gone_) return;
  const QVariantMap plain = PlainMap(changed);
  for (auto p = plain.begin(); p != plain.end(); ++p) properties_.insert(p.key(), p.value());
  // Invalidated names are removed, so ServiceForm treats them as missing.
  for (const QString& name : invalidated) properties_.remove(name);
  Show();
}

void ServiceClient::OnOwnerChanged(const QString&, const QString&, const QString& now) {
  // A non-empty new owner means the service started (again); an empty one means it left. The old
  // properties stay until GetAll replaces them.
  if (!now.isEmpty()) {
    // Another start of the service: its state from the beginning.
    gone_ = false;
    ReadAll();
    return;
  }
  gone_ = true;
  Show();
}

void ServiceClient::Show() {
  form_ = ServiceForm(properties_);
  if (gone_) {
    // These overrides come after ServiceForm, so the last properties cannot show a stale condition
    // or count-down once the service is gone.
    form_.SystemStatPanel = {text::kUnknown, colour::kGray};
    form_.ShutdownCountDown.visible = false;
    form_.statusBar = kServiceGone;
  } else if (form_.statusBar.empty()) {
    // The status bar is empty here unless Cancelled filled it. It then shows the last cancel
    // answer, or else the note that the service holds the unit.
    form_.statusBar = answer_.empty() ? kHeldByService : answer_;
  }
  window_.RenderClient(form_);
  if (!trace_) return;
  std::string line = "service: " + form_.SystemStatPanel.caption;
  if (form_.ShutdownCountDown.visible) line += " | " + form_.ShutdownCountDown.caption;
  for (int i = 0; i < 5; ++i)
    if (form_.Temp[i].visible)
      line += " | " + form_.ShowSensor[i].caption + " " + form_.Temp[i].caption + " " +
              form_.TempStat[i].caption;
  line +=
      " | fans " + form_.FanRPM1.caption + ", " + form_.FanRPM2.caption + " | " + form_.statusBar;
  // A trace line is written only when the summary differs from the last one.
  if (line != lastTrace_) trace_(line);
  lastTrace_ = line;
}

void ServiceClient::Cancel() {
  QDBusMessage call = QDBusMessage::createMethodCall(kName, kPath, kName, "CancelShutdown");
  // Interactive authorization lets polkit ask for a password, which is what the long timeout waits
  // for.
  call.setInteractiveAuthorizationAllowed(true);
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCancelTimeoutMs), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<int, QString> reply = *w;
    if (reply.isError()) {
      // Refused (polkit said no) or not answered: nothing was cancelled.
      const QString said = QString(kErrorPrefix) + reply.error().message();
      auto* box = new QMessageBox(QMessageBox::Warning, window_.windowTitle(), said,
                                  QMessageBox::Ok, &window_);
      box->setObjectName("ServiceCancelError");
      // The box deletes itself when closed, and open() does not block, so the reply handler
      // returns at once.
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->open();
      if (trace_) trace_("cancel: " + S(said));
      return;
    }
    // The second reply argument is the text. It is kept in answer_, so later Show calls keep it in
    // the status bar.
    answer_ = S(reply.argumentAt<1>());
    window_.ReportProblem(answer_);
    if (trace_) trace_("cancel: " + answer_);
  });
}

}  // namespace glacien::unitpanel::ui
