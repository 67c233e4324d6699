// unitpanel: the Glacien control centre.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "common/command_line.h"
#include "common/qt/qt_runtime.h"
#include "common/widgets/qt_dialogs.h"
#include "common/worker.h"
#include "platform/linux/system/dbus_alarm_notifier.h"
#include "platform/linux/system/qt_alarm_sound.h"
#include "platform/linux/system/single_instance.h"
#include "platform/linux/system/system_ports.h"
#include "platform/linux/system/system_service_client.h"
#include "platform/linux/system/termination_signals.h"
#include "platform/linux/system/udev_rule_installer.h"
#include "platform/linux/xdg_autostart.h"
#include "platform/linux/xdg_paths.h"
#include "sim/scenario.h"
#include "sim/sim_unit.h"
#include "sim/usb_port_choice.h"
#include "sim/widgets/sim_window.h"
#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/mail_report.h"
#include "unitpanel/core/status_report.h"
#include "unitpanel/core/texts.h"
#include "unitpanel/ui/centre_wiring.h"
#include "unitpanel/ui/data_files.h"
#include "unitpanel/ui/main_window.h"
#include "unitpanel/ui/options.h"
#include "unitpanel/ui/qt_log_size_dialogs.h"
#include "unitpanel/ui/remote_requests.h"
#include "unitpanel/ui/service_client.h"
#include "unitpanel/ui/status_publishing.h"
#include "unitpanel/ui/window_placement.h"
#include "usblink/usb_link.h"

namespace {

using namespace glacien;

// The control centre without a window is a program of its own, beside this one, that maps no
// toolkit: a service that runs for weeks should cost the PC no more than it needs.
int RunHeadless(char** argv) {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::string headless = (self.parent_path() / "unitpanel-headless").string();
  if (!error) ::execv(headless.c_str(), argv);
  std::cerr << "unitpanel: the headless control centre " << headless
            << " cannot be started: " << std::strerror(error ? error.value() : errno)
            << "; install it beside unitpanel" << std::endl;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  const auto parsed = unitpanel::ui::ParseUnitpanelOptions(argc, argv, exitCode);
  if (!parsed) return exitCode;
  const unitpanel::ui::UnitpanelOptions* options = &*parsed;
  const std::string instanceFolder = platform::SingleInstance::PrivateFolder("glacien-unitpanel");
  if (const std::optional<int> asked = unitpanel::ui::AskInsteadOfStarting(
          *options,
          [&](const std::string& request) {
            // The user's own control centre first, else the system service.
            std::optional<std::string> answer =
                platform::SingleInstance::Ask(instanceFolder, request);
            return answer ? answer : platform::AskSystemService(request);
          },
          [&](const std::string& request, const std::function<bool(const std::string&)>& on) {
            return unitpanel::ui::FollowEndOf(
                platform::SingleInstance::Follow(instanceFolder, request, on));
          }))
    return *asked;
  if (options->headless) return RunHeadless(argv);

  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    std::cerr << "unitpanel: no display to open the window on; run it with --headless" << std::endl;
    return 2;
  }
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName("unitpanel");
  // A PC without sound is normal for this program: the alarm then stays silent, and Qt's complaints
  // about it would only bury the program's own lines.
  QLoggingCategory::setFilterRules("qt.multimedia*=false");
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& m) {
    if (type == QtWarningMsg &&
        (m.startsWith("PulseAudioService") || m.startsWith("No audio device detected")))
      return;
    std::cerr << qPrintable(qFormatLogMessage(type, context, m)) << std::endl;
  });

  // While the system service holds the unit, the window shows its state: two programs on one
  // unit would fight over it. The simulated unit is the window's own.
  if (!options->simulate) {
    const QDBusConnection systemBus = QDBusConnection::systemBus();
    if (unitpanel::ui::ServiceClient::ServiceRuns(systemBus)) {
      std::cerr << "unitpanel: the system service holds the unit; the window shows its state"
                << std::endl;
      unitpanel::ui::MainWindow window;
      std::ofstream trace;
      if (!options->trace.empty()) trace.open(options->trace, std::ios::app);
      unitpanel::ui::ServiceClient client(window, systemBus, [&](const std::string& line) {
        if (trace) trace << line << std::endl;
      });
      window.setWindowTitle(QString::fromUtf8(unitpanel::text::kWindowCaption));
      window.show();
      QtRuntime signalRuntime;
      platform::TerminationSignals stopSignals(signalRuntime);
      stopSignals.Handle([&] { window.Quit(); });
      return app.exec();
    }
  }

  QtRuntime runtime;
  // One control centre per user, with a window or headless: two would fight over the unit. A
  // second start knocks, which brings a running window back, and ends.
  platform::SingleInstance instance(runtime);
  if (!instance.Claim(instanceFolder)) {
    std::cerr << unitpanel::ui::kAlreadyRunning << std::endl;
    return 0;
  }

  // SIGTERM and Ctrl+C end the program as the window's own close does, so the hours and the
  // blank display lines still reach the unit. The handlers are in place before the first
  // exchange with the unit; a signal that comes during the start is acted on once the event
  // loop runs.
  platform::TerminationSignals terminationSignals(runtime);
  QtDialogs windowDialogs(unitpanel::text::kWindowCaption);
  Dialogs& dialogs = windowDialogs;
  if (!instance.problem().empty()) dialogs.ShowMessage(instance.problem());

  const auto ports = sim::UsbPortChoice::Open(options->simulate, options->scenario, options->trace,
                                              runtime, runtime, std::cerr, "unitpanel");
  if (!ports) return 2;
  usb::UsbBackend* port = &ports->port();
  sim::SimUnit* unit = ports->unit();
  sim::SimBackend* simBackend = ports->simBackend();

  auto report = [&](const std::string& text) { std::cerr << text << std::endl; };
  platform::UdevRuleInstaller::Options installerOptions;
  // The simulated unit needs no rule.
  installerOptions.prompting = !options->simulate ? platform::UdevRuleInstaller::Prompting::kAllowed
                                                  : platform::UdevRuleInstaller::Prompting::kNever;
  platform::UdevRuleInstaller installer(dialogs, installerOptions, report);
  usb::UsbLink link(*port, runtime, dialogs, usb::UsbLink::Flavor::kControlCentre,
                    options->simulate ? nullptr : &installer);

  platform::SystemPorts system(
      options->simulate, report,
      std::make_unique<platform::QtAlarmSound>(unitpanel::ui::DataFile("Alarm.wav")));

  // node_exporter's textfile folder, read before the control centre takes the store.
  const std::string textfileFolder =
      unitpanel::ui::MetricsTextfileFolder(*options, system.store, report);

  auto window = std::make_unique<unitpanel::ui::MainWindow>();
  windowDialogs.SetParent(window.get());

  platform::DbusAlarmNotifier alarmNotifier("unitpanel");
  // Declared before the control centre and its records, so that it finishes their queued
  // writes after they are gone.
  unitpanel::ThreadDiskWorker diskWorker;
  unitpanel::ui::QtLogSizeDialogs logQuestions(window.get());
  const unitpanel::LogPorts logs = unitpanel::ui::LogPortsOf(system, diskWorker, logQuestions);
  unitpanel::CentrePorts centrePorts =
      unitpanel::ui::CentrePortsOf(system, runtime, dialogs, *window, *window, link, logs);
  centrePorts.notifier = &alarmNotifier;
  // A count-down under way when the program last ended goes on from where it was.
  centrePorts.countDownRecord = system.countDownRecord.get();
  // A unit left in its boot firmware is handed to the updater beside this program. The simulated
  // unit lives in this process: the updater then brings its own.
  centrePorts.updaterProgram =
      (QCoreApplication::applicationDirPath() + QStringLiteral("/reflash")).toStdString();
  if (options->simulate) centrePorts.updaterArguments = {"--simulate"};
  unitpanel::MailReport mailReport(system.mailSystem, dialogs);
  // The power-off and the error report may wait long on the system, each on a thread of its
  // own. Declared after what their work uses and before the control centre, so that they
  // finish their work before the one and after the other is gone.
  ThreadWorker powerWorker(runtime);
  ThreadWorker mailWorker(runtime);
  centrePorts.powerWorker = &powerWorker;
  centrePorts.mailWorker = &mailWorker;
  unitpanel::ControlCentre centre(centrePorts);
  alarmNotifier.onCancel = [&] {
    centre.CancelShutdownClick();
    window->Render();
  };
  // Shown before the unit is reached, so that the start is seen at once; until Attach the
  // window forwards nothing to the core.
  window->setWindowTitle(QString::fromUtf8(unitpanel::text::kWindowCaption));
  window->show();
  if (!centre.Create(options->waitForUnit)) return 1;
  // From here on no USB transfer runs on the GUI thread: a silent unit costs the window nothing.
  ThreadWorker usbWorker(runtime);
  centre.SetUsbWorker(&usbWorker);
  windowDialogs.SetNonBlocking(true);

  std::unique_ptr<sim::SimWindow> simWindow;
  window->Attach(centre, unitpanel::ui::DataFile("help/unitpanel.html"));
  window->SetLogFolder(QString::fromStdString(system.logFolder.string()));
  const auto autostartFile = platform::AutostartFile(platform::XdgFoldersOfThisProcess());
  auto autostart = std::make_shared<platform::XdgAutostart>(autostartFile);
  const bool simulated = options->simulate;
  window->OfferStartAtLogin([autostart] { return autostart->Enabled(); },
                            [autostart, autostartFile, simulated](bool on) -> std::string {
                              // A trial against the simulated unit installs nothing.
                              if (simulated)
                                return "with --simulate nothing is installed; the entry would be " +
                                       autostartFile.string();
                              try {
                                if (on)
                                  autostart->Enable(
                                      QCoreApplication::applicationFilePath().toStdString(),
                                      unitpanel::ui::kWaitForUnitOption);
                                else
                                  autostart->Disable();
                              } catch (const std::exception& e) {
                                return e.what();
                              }
                              return {};
                            });
  window->onViewLog = [&] { centre.ViewLogButtonClick(); };
  window->onViewErrorLog = [&] { centre.ErrorViewButtonClick(); };
  window->onClearLog = [&] { centre.ClearLogButtonClick(); };
  window->onReport = [&] { centre.ReportButtonClick(mailReport); };
  instance.onKnock = [&] { window->BringToFront(); };
  // The state for other programs: answered over the single-instance channel, and after every
  // poll published to the followers, the textfile and the session bus.
  unitpanel::ui::StatusPublishing publishing(centre, instance, runtime, textfileFolder, report);
  if (simBackend) {
    simWindow = std::make_unique<sim::SimWindow>(*unit, *simBackend);
    // Beside the main window, both whole on the screen. The frames are known only once the
    // window manager has framed both windows, so the place is taken again a moment later.
    auto placeBeside = [main = window.get(), sim = simWindow.get()] {
      const QRect screen = main->screen()->availableGeometry();
      const QSize frame = main->frameGeometry().size() - main->geometry().size();
      const QSize simFrame = (sim->isVisible() ? sim->size() : sim->sizeHint()) + frame;
      const auto place = unitpanel::ui::PlaceBeside(main->frameGeometry(), simFrame, screen);
      main->move(place.main);
      sim->move(place.other);
    };
    placeBeside();
    simWindow->show();
    QTimer::singleShot(500, simWindow.get(), placeBeside);
  }
  terminationSignals.Handle([&] { window->Quit(); });
  const int rc = app.exec();
  centre.FormClose();
  publishing.End();
  return rc;
}
