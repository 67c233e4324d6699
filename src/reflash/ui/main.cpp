// reflash: the Glacien firmware updater, as a window or, with --file, in a terminal.
#include <QApplication>
#include <QCoreApplication>

#include <fstream>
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
  const bool terminal = !options->file.empty();
  if (!terminal && !reflash::DisplayAvailable()) {
    std::cerr << reflash::kNoDisplay << std::endl;
    return 2;
  }
  std::unique_ptr<QCoreApplication> app;
  if (terminal) {
    app = std::make_unique<QCoreApplication>(argc, argv);
  } else {
    app = std::make_unique<QApplication>(argc, argv);
  }
  QCoreApplication::setApplicationName(reflash::texts::kApplicationTitle);

  QtRuntime runtime;
  std::unique_ptr<sim::UsbPortChoice> ports;
  try {
    ports = std::make_unique<sim::UsbPortChoice>(options->simulate, options->scenario,
                                                 options->trace, runtime, runtime);
  } catch (const std::exception& e) {
    std::cerr << "reflash: " << e.what() << std::endl;
    return 2;
  }
  usb::UsbBackend* port = &ports->port();
  sim::SimUnit* unit = ports->unit();

  int status = 0;
  if (terminal) {
    reflash::TerminalFrontEnd front(options->file, options->yes, std::cin, std::cout, std::cerr);
    const auto ruleCheck = reflash::MakeDeviceRuleCheck(front, options->simulate, false);
    usb::UsbLink link(*port, runtime, front, usb::UsbLink::Flavor::kUpdater, ruleCheck.get());
    reflash::ReflashFlow flow(link, runtime, front, front, {options->passes});
    flow.onFormChanged = [&] { front.Render(flow.form()); };
    reflash::CatchInterrupts();
    flow.cancelSource = reflash::InterruptRequested;
    flow.OpenLocateClick();
    flow.Reflash();
    status = front.Conclude(flow.outcome());
    flow.FormClose();
  } else {
    QWidget* parent = nullptr;
    reflash::WindowDialogs windowDialogs(parent);
    reflash::GuiThreadDialogs dialogs(windowDialogs, windowDialogs);
    const auto ruleCheck = reflash::MakeDeviceRuleCheck(dialogs, options->simulate, true);
    usb::UsbLink link(*port, runtime, dialogs, usb::UsbLink::Flavor::kUpdater, ruleCheck.get());
    reflash::ReflashFlow flow(link, runtime, dialogs, dialogs);
    reflash::ReflashWindow* window = nullptr;
    // The update runs on the worker; the window draws each change on its own thread.
    flow.onFormChanged = [&] {
      runtime.Post([&] {
        if (window) window->Render();
      });
    };
    Guarded(dialogs, [&] { flow.OpenLocateClick(); });
    ThreadWorker worker(runtime);
    flow.SetWorker(&worker);
    window = new reflash::ReflashWindow(flow);
    parent = window;
    window->show();
    status = app->exec();
    // The window closes only when no update runs, so the worker is idle here.
    worker.WaitIdle();
    std::unique_ptr<reflash::ReflashWindow> closed(std::exchange(window, nullptr));
  }

  if (unit && !options->saveFlash.empty()) {
    const auto& flash = unit->bootFirmware().flash();
    std::ofstream out(options->saveFlash, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(flash.data()),
              static_cast<std::streamsize>(flash.size()));
    if (!out) {
      std::cerr << "reflash: cannot write '" << options->saveFlash << "'" << std::endl;
      return 2;
    }
  }
  return status;
}
