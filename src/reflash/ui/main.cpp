// reflash: the Glacien firmware updater, as a window or, with --file, in a terminal.
#include <QApplication>
#include <QCoreApplication>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/command_line.h"
#include "common/guard.h"
#include "common/qt/qt_runtime.h"
#include "common/worker.h"
#include "reflash/core/reflash_flow.h"
#include "reflash/ui/device_access.h"
#include "reflash/ui/reflash_options.h"
#include "reflash/ui/reflash_window.h"
#include "reflash/ui/terminal_front_end.h"
#include "sim/scenario.h"
#include "sim/sim_unit.h"
#include "sim/usb_port_choice.h"
#include "usblink/usb_link.h"

namespace {

using namespace glacien;

}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  const auto options = reflash::ParseReflashOptions(argc, argv, exitCode);
  if (!options) return exitCode;
  // A non-empty --file chooses the terminal path; the window path first needs a display and
  // otherwise exits with 2.
  const bool terminal = !options->file.empty();
  if (!terminal && !reflash::DisplayAvailable()) {
    std::cerr << reflash::kNoDisplay << std::endl;
    return 2;
  }
  // The terminal run gets a QCoreApplication, which needs no display; the window needs a
  // QApplication, made before any widget.
  std::unique_ptr<QCoreApplication> app;
  if (terminal) {
    app = std::make_unique<QCoreApplication>(argc, argv);
  } else {
    app = std::make_unique<QApplication>(argc, argv);
  }
  QCoreApplication::setApplicationName(reflash::texts::kApplicationTitle);

  QtRuntime runtime;
  const auto ports = sim::UsbPortChoice::Open(options->simulate, options->scenario, options->trace,
                                              runtime, runtime, std::cerr, "reflash");
  if (!ports) return 2;
  usb::UsbBackend* port = &ports->port();
  sim::SimUnit* unit = ports->unit();

  int status = 0;
  if (terminal) {
    // The factory builds the rule check around the terminal front end's own dialogs, with
    // prompting off.
    status = reflash::UpdateInTerminal(*options, *port, runtime, [&](Dialogs& dialogs) {
      return reflash::MakeDeviceRuleCheck(dialogs, options->simulate, false);
    });
  } else {
    // WindowDialogs holds a reference to this pointer. Message boxes shown before the window
    // exists have no parent; later ones sit on the window once it is assigned below.
    QWidget* parent = nullptr;
    reflash::WindowDialogs windowDialogs(parent);
    reflash::GuiThreadDialogs dialogs(windowDialogs, windowDialogs);
    const auto ruleCheck = reflash::MakeDeviceRuleCheck(dialogs, options->simulate, true);
    usb::UsbLink link(*port, runtime, dialogs, usb::UsbLink::Flavor::kUpdater, ruleCheck.get());
    // GuiThreadDialogs is passed twice, once as the dialogs and once as the firmware file chooser.
    reflash::ReflashFlow flow(link, runtime, dialogs, dialogs);
    reflash::ReflashWindow* window = nullptr;
    // The update runs on the worker; the window draws each change on its own thread.
    flow.onFormChanged = [&] {
      runtime.Post([&] {
        if (window) window->Render();
      });
    };
    // The unit is looked for once, on this thread, before the worker is set and before the window
    // is shown.
    Guarded(dialogs, [&] { flow.OpenLocateClick(); });
    ThreadWorker worker(runtime);
    flow.SetWorker(&worker);
    window = new reflash::ReflashWindow(flow);
    parent = window;
    window->show();
    status = app->exec();
    // The window closes only when no update runs, so the worker is idle here.
    worker.WaitIdle();
    // The window is deleted only after the event loop and the worker have ended. It is taken out
    // of window first, so a render still queued skips it.
    std::unique_ptr<reflash::ReflashWindow> closed(std::exchange(window, nullptr));
  }

  if (unit && !options->saveFlash.empty() &&
      !reflash::SaveFlashImage(unit->bootFirmware().flash(), options->saveFlash, std::cerr))
    return 2;
  return status;
}
