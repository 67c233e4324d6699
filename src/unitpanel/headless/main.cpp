// unitpanel-headless: the Glacien control centre without a window, on the cores' own event loop
// and Qt-free adapters, so that a service that runs for weeks maps only what it needs.
// `unitpanel --headless` runs this program; it takes the same options.
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "common/loop_runtime.h"
#include "common/worker.h"
#include "platform/linux/system/player_alarm_sound.h"
#include "platform/linux/system/service_notifier.h"
#include "platform/linux/system/single_instance.h"
#include "platform/linux/system/system_ports.h"
#include "platform/linux/system/system_service_client.h"
#include "platform/linux/system/termination_signals.h"
#include "platform/linux/system/udev_rule_installer.h"
#include "sim/usb_port_choice.h"
#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/log_size_dialogs.h"
#include "unitpanel/core/records.h"
#include "unitpanel/core/status_report.h"
#include "unitpanel/headless/data_file.h"
#include "unitpanel/ui/centre_wiring.h"
#include "unitpanel/ui/console_dialogs.h"
#include "unitpanel/ui/headless_shell.h"
#include "unitpanel/ui/options.h"
#include "unitpanel/ui/remote_requests.h"
#include "unitpanel/ui/status_publishing.h"
#include "usblink/usb_link.h"

using namespace glacien;

int main(int argc, char** argv) {
  // As a systemd service (Type=notify): taken before anything can start a program.
  platform::ServiceNotifier serviceManager = platform::ServiceNotifier::FromEnvironment();
  int exitCode = 0;
  const auto options = unitpanel::ui::ParseUnitpanelOptions(argc, argv, exitCode);
  if (!options) return exitCode;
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

  LoopRuntime runtime;
  // Every line from here on carries its time, the problems of this machine's adapters too.
  unitpanel::ui::HeadlessShell shell(runtime, std::cout, std::cerr);
  // One control centre per user, with a window or headless: two would fight over the unit.
  platform::SingleInstance instance(runtime);
  if (!instance.Claim(instanceFolder)) {
    shell.ReportProblem(unitpanel::ui::kAlreadyRunning);
    return 1;
  }

  // SIGTERM and Ctrl+C end the program as the window's own close does, so the hours and the
  // blank display lines still reach the unit. The handlers are in place before the first
  // exchange with the unit; a signal that comes during the start is acted on once the event
  // loop runs.
  platform::TerminationSignals signals(runtime);

  ConsoleDialogs dialogs([&](const std::string& text) { shell.ReportProblem(text); });
  if (!instance.problem().empty()) dialogs.ShowMessage(instance.problem());

  const auto ports = sim::UsbPortChoice::Open(options->simulate, options->scenario, options->trace,
                                              runtime, runtime, std::cerr, "unitpanel");
  if (!ports) return 2;

  auto report = [&](const std::string& text) { shell.ReportProblem(text); };
  platform::UdevRuleInstaller::Options installerOptions;
  // Nobody can answer a question without a window.
  installerOptions.prompting = platform::UdevRuleInstaller::Prompting::kNever;
  platform::UdevRuleInstaller installer(dialogs, installerOptions, report);
  usb::UsbLink link(ports->port(), runtime, dialogs, usb::UsbLink::Flavor::kControlCentre,
                    options->simulate ? nullptr : &installer);

  platform::SystemPorts system(options->simulate, report,
                               std::make_unique<platform::PlayerAlarmSound>(
                                   unitpanel::headless::DataFile("Alarm.wav"), report));
  // node_exporter's textfile folder, read before the control centre takes the store.
  const std::string textfileFolder =
      unitpanel::ui::MetricsTextfileFolder(*options, system.store, report);
  // Declared before the control centre and its records, so that it finishes their queued
  // writes after they are gone.
  unitpanel::ThreadDiskWorker diskWorker;
  unitpanel::UnattendedLogSizeDialogs logQuestions(dialogs);
  const unitpanel::LogPorts logs = unitpanel::ui::LogPortsOf(system, diskWorker, logQuestions);
  unitpanel::CentrePorts centrePorts =
      unitpanel::ui::CentrePortsOf(system, runtime, dialogs, shell, shell, link, logs);
  // The figures feed only the unit's display line and the records, both written once a poll: the
  // poll's own wake-up takes them, and no monitor thread wakes in between.
  centrePorts.cpuSampledByPoll = true;
  // A count-down under way when the program last ended goes on from where it was.
  centrePorts.countDownRecord = system.countDownRecord.get();
  // The power-off request may wait long on the system bus, on a thread of its own.
  ThreadWorker powerWorker(runtime);
  centrePorts.powerWorker = &powerWorker;
  unitpanel::ControlCentre centre(centrePorts);
  shell.Watch(centre, options->quiet);
  if (!centre.Create(options->waitForUnit)) return 1;
  serviceManager.Ready();
  // From here on no USB transfer that may wait runs on the loop's thread. The simulated unit
  // answers at once unless a fault or a slow input is set: then its transfers stay on the loop's
  // thread, without a hop to the worker and back for each.
  ThreadWorker usbWorker(runtime);
  sim::SimBackend* const simulated = ports->simBackend();
  DirectWorker usbSteps(runtime, usbWorker,
                        [simulated] { return simulated != nullptr && simulated->AnswersAtOnce(); });
  centre.SetUsbWorker(&usbSteps);

  shell.onQuit = [&] {
    serviceManager.Stopping();
    centre.FormClose();
    runtime.Quit();
  };
  instance.onKnock = [&] {
    shell.ReportProblem(
        "unitpanel: another start of the control centre was turned away; this one runs "
        "headless.");
  };
  // The state for other programs: answered over the single-instance channel, and after every
  // poll published to the followers, the textfile and the session bus. The service manager's
  // watchdog hears from every poll's outcome too, so a loop or a USB worker that hangs is
  // restarted rather than leaving the PC unprotected.
  unitpanel::ui::StatusPublishing publishing(
      centre, instance, runtime, textfileFolder, report, [&] { serviceManager.Watchdog(); },
      options->systemBus);
  signals.Handle([&] { shell.Quit(); });
  const int rc = runtime.Run();
  centre.FormClose();
  publishing.End();
  return rc;
}
