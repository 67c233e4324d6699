// unitpanel.exe: the control centre with its Win32 window and tray icon, on the Win32 message
// loop. The console program without a window is unitpanel-headless.exe beside it.
#include <windows.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/program_arguments.h"
#include "common/win32/wide_text.h"
#include "common/win32/win32_dialogs.h"
#include "common/win32/win32_runtime.h"
#include "common/worker.h"
#include "platform/windows/single_instance.h"
#include "platform/windows/system_ports.h"
#include "platform/windows/windows_places.h"
#include "sim/usb_port_choice.h"
#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/disk_worker.h"
#include "unitpanel/core/mail_report.h"
#include "unitpanel/core/records.h"
#include "unitpanel/core/texts.h"
#include "unitpanel/ui/centre_wiring.h"
#include "unitpanel/ui/options.h"
#include "unitpanel/win32/main_window.h"
#include "unitpanel/win32/win32_tray.h"
#include "usblink/usb_link.h"

using namespace glacien;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::vector<std::string> arguments = ProgramArguments(__argc, __argv);
  Win32Dialogs dialogs(unitpanel::text::kWindowCaption);
  int exitCode = 0;
  std::ostringstream usage;
  std::streambuf* const oldOut = std::cout.rdbuf(usage.rdbuf());
  std::streambuf* const oldErr = std::cerr.rdbuf(usage.rdbuf());
  const auto options = unitpanel::ui::ParseUnitpanelOptions(
      static_cast<int>(arguments.size()), ArgumentPointers(arguments).data(), exitCode);
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  // A program without a console says what it has to say (--help, a wrong option) in a box.
  if (!options) {
    if (!usage.str().empty()) dialogs.ShowMessage(usage.str());
    return exitCode;
  }
  if (options->headless || options->status || options->cancelShutdown) {
    dialogs.ShowMessage(
        "The control centre without a window, and its requests (--status, --cancel-shutdown), "
        "are unitpanel-headless.exe beside this program.");
    return 2;
  }

  // One control centre per user session, with a window or headless: two would fight over the
  // unit. A second start brings the running window back and ends.
  platform::SingleInstance instance;
  if (!instance.Claim(L"glacien-unitpanel", Widen(unitpanel::text::kWindowCaption))) return 0;

  Win32Runtime runtime;
  unitpanel::win32::MainWindow window;
  unitpanel::win32::Win32Tray tray(runtime);
  dialogs.SetOwner(window.window());
  // Problems of this machine's adapters go to the status bar, as in the Qt window.
  auto report = [&](const std::string& text) { window.ReportProblem(text); };

  std::ostringstream portErrors;
  const auto ports = sim::UsbPortChoice::Open(options->simulate, options->scenario, options->trace,
                                              runtime, runtime, portErrors, "unitpanel");
  if (!ports) {
    dialogs.ShowMessage(portErrors.str());
    return 2;
  }
  usb::UsbLink link(ports->port(), runtime, dialogs, usb::UsbLink::Flavor::kControlCentre);
  platform::SystemPorts system(options->simulate, report, platform::ProgramFolder() / L"Alarm.wav");
  // Declared before the control centre and its records, so that it finishes their queued
  // writes after they are gone.
  unitpanel::ThreadDiskWorker diskWorker;
  unitpanel::UnattendedLogSizeDialogs logQuestions(dialogs);
  const unitpanel::LogPorts logs = unitpanel::ui::LogPortsOf(system, diskWorker, logQuestions);
  unitpanel::CentrePorts centrePorts =
      unitpanel::ui::CentrePortsOf(system, runtime, dialogs, tray, window, link, logs);
  centrePorts.notifier = &tray;
  // A unit left in its boot firmware is handed to the updater beside this program. The
  // simulated unit lives in this process: the updater then brings its own.
  centrePorts.updaterProgram = Narrow((platform::ProgramFolder() / L"reflash.exe").wstring());
  if (options->simulate) centrePorts.updaterArguments = {"--simulate"};
  unitpanel::MailReport mailReport(system.mailSystem, dialogs);
  // The power-off and the error report may wait long on the system, each on a thread of its
  // own, declared after what their work uses and before the control centre.
  ThreadWorker powerWorker(runtime);
  ThreadWorker mailWorker(runtime);
  centrePorts.powerWorker = &powerWorker;
  centrePorts.mailWorker = &mailWorker;
  unitpanel::ControlCentre centre(centrePorts);

  tray.onOpen = [&] { window.BringToFront(); };
  tray.onCancelShutdown = [&] {
    centre.CancelShutdownClick();
    window.Render();
  };
  tray.menu = [&] {
    std::vector<unitpanel::win32::Win32Tray::MenuItem> items{
        {"Open", [&] { centre.Open1Click(); }}};
    // Offered for as long as the count-down runs, as beside it in the window.
    if (centre.ShutdownCountingDown())
      items.push_back({unitpanel::text::kCancelShutdown, [&] {
                         centre.CancelShutdownClick();
                         window.Render();
                       }});
    items.push_back({});
    items.push_back({"Exit", [&] { centre.Exit1Click(); }});
    return items;
  };
  window.onReport = [&] { centre.ReportButtonClick(mailReport); };
  window.onClosed = [&] { runtime.Quit(0); };

  // Shown before the unit is reached, so that the start is seen at once; until Attach the
  // window forwards nothing to the core.
  ShowWindow(window.window(), SW_SHOW);
  UpdateWindow(window.window());
  if (!centre.Create(options->waitForUnit)) return 1;
  // From here on no USB transfer runs on the GUI thread: a silent unit costs the window nothing.
  ThreadWorker usbWorker(runtime);
  centre.SetUsbWorker(&usbWorker);
  dialogs.SetNonBlocking(true);
  window.Attach(centre);
  runtime.SetDialogWindow(window.window());
  const int rc = runtime.Run();
  centre.FormClose();
  return rc;
}
