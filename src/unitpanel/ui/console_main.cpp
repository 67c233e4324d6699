// unitpanel-headless for a build without Qt: the control centre without a window, on the cores'
// own loop.
#include <windows.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/loop_runtime.h"
#include "common/program_arguments.h"
#include "platform/windows/single_instance.h"
#include "platform/windows/system_ports.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_places.h"
#include "sim/usb_port_choice.h"
#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/disk_worker.h"
#include "unitpanel/core/records.h"
#include "unitpanel/core/texts.h"
#include "unitpanel/ui/centre_wiring.h"
#include "unitpanel/ui/console_dialogs.h"
#include "unitpanel/ui/headless_shell.h"
#include "unitpanel/ui/options.h"
#include "usblink/usb_link.h"

using namespace glacien;

namespace {

// Ctrl+C, Ctrl+Break and the console's close reach the loop as a request to quit, so the close
// sequence runs on the loop's thread as any other close.
std::function<void()> quitRequest;
BOOL WINAPI OnConsoleControl(DWORD) {
  if (quitRequest) quitRequest();
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = ProgramArguments(argc, argv);
  int exitCode = 0;
  const auto options = unitpanel::ui::ParseUnitpanelOptions(
      static_cast<int>(arguments.size()), ArgumentPointers(arguments).data(), exitCode);
  if (!options) return exitCode;
  if (options->cancelShutdown) {
    // The Windows single-instance check has no request channel yet.
    std::cerr << "unitpanel: --cancel-shutdown is not available in this build; use the "
                 "\"Cancel shutdown\" of the running control centre"
              << std::endl;
    return 3;
  }
  // This is the control centre without a window, with --headless or without: the window is
  // unitpanel.exe beside it.

  // One control centre per user session: two would fight over the unit.
  platform::SingleInstance instance;
  if (!instance.Claim(L"glacien-unitpanel", platform::Widen(unitpanel::text::kWindowCaption))) {
    std::cerr << "unitpanel: the control centre already runs for this user." << std::endl;
    return 1;
  }

  // The status lines are UTF-8, as every text of the program.
  SetConsoleOutputCP(CP_UTF8);
  LoopRuntime runtime;
  // Every line from here on carries its time, the problems of this machine's adapters too.
  unitpanel::ui::HeadlessShell shell(runtime, std::cout, std::cerr);
  ConsoleDialogs dialogs([&](const std::string& text) { shell.ReportProblem(text); });
  const auto ports = sim::UsbPortChoice::Open(options->simulate, options->scenario, options->trace,
                                              runtime, runtime, std::cerr, "unitpanel");
  if (!ports) return 2;
  usb::UsbLink link(ports->port(), runtime, dialogs, usb::UsbLink::Flavor::kControlCentre);

  auto report = [&](const std::string& text) { shell.ReportProblem(text); };
  platform::SystemPorts system(options->simulate, report, platform::ProgramFolder() / L"Alarm.wav");
  // Declared before the control centre and its records, so that it finishes their queued
  // writes after they are gone.
  unitpanel::ThreadDiskWorker diskWorker;
  unitpanel::UnattendedLogSizeDialogs logQuestions(dialogs);
  const unitpanel::LogPorts logs = unitpanel::ui::LogPortsOf(system, diskWorker, logQuestions);
  unitpanel::CentrePorts centrePorts =
      unitpanel::ui::CentrePortsOf(system, runtime, dialogs, shell, shell, link, logs);
  unitpanel::ControlCentre centre(centrePorts);
  shell.Watch(centre, options->quiet);
  if (!centre.Create(options->waitForUnit)) return 1;

  shell.onQuit = [&] {
    centre.FormClose();
    runtime.Quit();
  };
  quitRequest = [&] { runtime.Post([&] { shell.Quit(); }); };
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  const int rc = runtime.Run();
  centre.FormClose();
  quitRequest = nullptr;
  return rc;
}
