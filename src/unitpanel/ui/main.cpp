// unitpanel: the Glacien control centre.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "common/guard.h"
#include "common/qt/qt_runtime.h"
#include "common/widgets/qt_dialogs.h"
#include "common/worker.h"
#include "platform/linux/file_settings_store.h"
#include "platform/linux/posix_log_files.h"
#include "platform/linux/system/dbus_alarm_notifier.h"
#include "platform/linux/system/logind_power.h"
#include "platform/linux/system/proc_cpu_counters.h"
#include "platform/linux/system/qt_alarm_sound.h"
#include "platform/linux/system/reporting_power.h"
#include "platform/linux/system/sendmail_mail_system.h"
#include "platform/linux/system/udev_rule_installer.h"
#include "platform/linux/xdg_launcher.h"
#include "platform/linux/xdg_paths.h"
#include "sim/scenario.h"
#include "sim/sim_unit.h"
#include "sim/usb_port_choice.h"
#include "sim/widgets/sim_window.h"
#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/mail_report.h"
#include "unitpanel/core/texts.h"
#include "unitpanel/ui/data_files.h"
#include "unitpanel/ui/main_window.h"
#include "unitpanel/ui/options.h"
#include "unitpanel/ui/single_instance.h"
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

// SIGTERM and SIGINT reach the event loop through a socket pair, so the close sequence runs on
// the GUI thread as for any other close.
int signalPipe[2] = {-1, -1};
void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = write(signalPipe[0], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  const auto options = unitpanel::ui::ParseUnitpanelOptions(argc, argv, exitCode);
  if (!options) return exitCode;
  if (options->headless) return RunHeadless(argv);

  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    std::cerr << "unitpanel: no display to open the window on; run it with --headless" << std::endl;
    return 2;
  }
  auto app = std::make_unique<QApplication>(argc, argv);
  QCoreApplication::setApplicationName("unitpanel");
  // A PC without sound is normal for this program (a desktop without audio, a remote one): the
  // alarm then stays silent, and Qt's complaints about it would only bury the program's own lines.
  QLoggingCategory::setFilterRules("qt.multimedia*=false");
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& m) {
    if (type == QtWarningMsg &&
        (m.startsWith("PulseAudioService") || m.startsWith("No audio device detected")))
      return;
    std::cerr << qPrintable(qFormatLogMessage(type, context, m)) << std::endl;
  });

  // One control centre per user, with a window or headless: two would fight over the unit. A
  // second start knocks, which brings a running window back.
  unitpanel::ui::SingleInstance instance;
  if (!instance.Claim(unitpanel::ui::SingleInstance::PrivateFolder("glacien-unitpanel"))) {
    std::cerr << "unitpanel: the control centre already runs for this user. A window comes to "
                 "the front by itself; a headless one (the service) is stopped with 'systemctl "
                 "--user stop glacien-unitpanel'."
              << std::endl;
    return 0;
  }

  // SIGTERM and Ctrl+C end the program as the window's own close does, so the hours and the
  // blank display lines still reach the unit. The handlers are in place before the first
  // exchange with the unit; a signal that comes during the start is acted on once the event
  // loop runs.
  std::function<void()> quitOnSignal;
  bool signalDuringStart = false;
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, app.get());
    QObject::connect(notifier, &QSocketNotifier::activated, [&] {
      char byte;
      [[maybe_unused]] const auto got = read(signalPipe[1], &byte, 1);
      if (quitOnSignal)
        quitOnSignal();
      else
        signalDuringStart = true;
    });
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
  }

  QtRuntime runtime;
  QtDialogs windowDialogs(unitpanel::text::kWindowCaption);
  Dialogs& dialogs = windowDialogs;
  if (!instance.problem().isEmpty()) dialogs.ShowMessage(instance.problem().toStdString());

  std::unique_ptr<sim::UsbPortChoice> ports;
  try {
    ports = std::make_unique<sim::UsbPortChoice>(options->simulate, options->scenario,
                                                 options->trace, runtime, runtime);
  } catch (const std::exception& e) {
    std::cerr << "unitpanel: " << e.what() << std::endl;
    return 2;
  }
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

  const auto folders = platform::XdgFoldersOfThisProcess();
  platform::FileSettingsStore store(options->simulate ? platform::SimulatedSettingsFilePath(folders)
                                                      : platform::SettingsFilePath(folders));
  std::unique_ptr<unitpanel::Power> power;
  if (options->simulate)
    power = std::make_unique<platform::ReportingPower>(report);
  else
    power = std::make_unique<platform::LogindPower>();
  platform::QtAlarmSound sound(unitpanel::ui::DataFile("Alarm.wav"));

  auto window = std::make_unique<unitpanel::ui::MainWindow>();
  windowDialogs.SetParent(window.get());
  unitpanel::Shell* shell = window.get();
  unitpanel::TrayIcon* tray = window.get();

  platform::ProcCpuCounters cpuCounters;
  platform::XdgLauncher launcher;
  auto alarmNotifier = std::make_unique<platform::DbusAlarmNotifier>("unitpanel");
  unitpanel::ControlCentre centre({runtime, runtime, runtime, dialogs, store, *power, sound, *tray,
                                   *shell, link, &cpuCounters, alarmNotifier.get()});
  alarmNotifier->onCancel = [&] {
    centre.alarms.CancelShutdownClick();
    window->Render();
  };
  platform::PosixLogFiles logFiles;
  // Declared before the records, so that it finishes their queued writes after they are gone.
  unitpanel::ThreadDiskWorker diskWorker;
  unitpanel::Records records(centre.context(), launcher, logFiles, diskWorker,
                             platform::LogFolder(folders));
  centre.records = &records;
  platform::SendmailMailSystem mailSystem;
  unitpanel::MailReport mailReport(mailSystem, dialogs);
  // Shown before the unit is reached, so that the start is seen at once; until Attach the
  // window forwards nothing to the core.
  window->setWindowTitle(QString::fromUtf8(unitpanel::text::kWindowCaption));
  window->show();
  if (!centre.Create()) return 1;
  // From here on no USB transfer runs on the GUI thread: a silent unit costs the window nothing.
  ThreadWorker usbWorker(runtime);
  centre.context().exchange.SetWorker(&usbWorker);
  windowDialogs.SetNonBlocking(true);

  std::unique_ptr<sim::SimWindow> simWindow;
  window->Attach(centre, unitpanel::ui::DataFile("help/unitpanel.html"));
  window->onViewLog = [&] { records.ViewLogButtonClick(); };
  window->onViewErrorLog = [&] { records.ErrorViewButtonClick(); };
  window->onClearLog = [&] { records.ClearLogButtonClick(); };
  window->onReport = [&] {
    Guarded(dialogs, [&] {
      const std::string errorLog =
          records.errorLog() != nullptr ? records.errorLog()->FileName() : std::string();
      mailReport.SendButtonClick(records.errorLog() != nullptr ? &errorLog : nullptr,
                                 unitpanel::ReadReportAddress(store), centre.context().messages);
    });
  };
  instance.onKnock = [&] { window->BringToFront(); };
  if (simBackend) {
    simWindow = std::make_unique<sim::SimWindow>(*unit, *simBackend);
    simWindow->move(window->geometry().topRight() + QPoint(20, 0));
    simWindow->show();
  }
  quitOnSignal = [&] { shell->Quit(); };
  if (signalDuringStart) QMetaObject::invokeMethod(app.get(), quitOnSignal, Qt::QueuedConnection);
  const int rc = app->exec();
  centre.FormClose();
  return rc;
}
