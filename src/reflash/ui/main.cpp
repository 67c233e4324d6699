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
#include "reflash/ui/reflash_window.h"
#include "reflash/ui/terminal_front_end.h"
#include "sim/scenario.h"
#include "sim/sim_unit.h"
#include "sim/usb_port_choice.h"
#include "usblink/usb_link.h"

namespace {

using namespace glacien;

constexpr int kDefaultPasses = 5;

struct Options {
  std::string file;
  bool yes = false;
  int passes = kDefaultPasses;
  bool simulate = false;
  std::string scenario;
  std::string trace;
  std::string saveFlash;
};

const CommandLineSyntax kCommandLine{
    "reflash",
    {"[--simulate[=SCENARIO]] [--trace FILE]",
     "--file F.kfw [--yes] [--attempts N] [--simulate[=SCENARIO]] [--trace FILE]"},
    {{"--file", OptionSyntax::Value::kRequired, "F.kfw",
      "update from F.kfw in the terminal instead of the window"},
     {"--yes", OptionSyntax::Value::kNone, "", "accept the firmware file's warning without asking"},
     {"--attempts", OptionSyntax::Value::kRequired, "N",
      "give up after N failed passes (default 5)"},
     {"--simulate", OptionSyntax::Value::kOptional, "SCENARIO",
      "use the simulated unit, optionally driven by a scenario file"},
     {"--save-flash", OptionSyntax::Value::kRequired, "FILE",
      "with --simulate: write the simulated unit's flash to FILE at the end"},
     {"--trace", OptionSyntax::Value::kRequired, "FILE",
      "write one line per USB transfer to FILE"}},
    {}};

std::optional<Options> ParseOptions(int argc, char** argv, int& exitCode) {
  const auto line = CommandLine::Parse(kCommandLine, argc, argv);
  if (line.outcome() != CommandLine::Outcome::kRun) {
    exitCode = line.Finish(std::cout, std::cerr);
    return std::nullopt;
  }
  auto fail = [&](const std::string& what) {
    std::cerr << CommandLine::Problem(kCommandLine, what) << std::endl;
    exitCode = 2;
    return std::nullopt;
  };
  Options o;
  o.file = line.Value("--file");
  o.yes = line.Has("--yes");
  o.simulate = line.Has("--simulate");
  o.scenario = line.Value("--simulate");
  o.trace = line.Value("--trace");
  o.saveFlash = line.Value("--save-flash");
  if (line.Has("--attempts")) {
    const auto passes = ParseWholeNumber(line.Value("--attempts"), 1, 1000);
    if (!passes) return fail("--attempts takes a whole number from 1 to 1000");
    o.passes = static_cast<int>(*passes);
  }
  if (o.yes && o.file.empty()) return fail("--yes goes with --file");
  if (line.Has("--attempts") && o.file.empty()) return fail("--attempts goes with --file");
  if (!o.saveFlash.empty() && !o.simulate) return fail("--save-flash needs --simulate");
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  const auto options = ParseOptions(argc, argv, exitCode);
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
