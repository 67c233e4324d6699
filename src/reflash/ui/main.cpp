// reflash: the Glacien firmware updater, as a window or, with --file, in a terminal.
#include <QApplication>
#include <QCoreApplication>

#include <charconv>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "common/guard.h"
#include "common/qt/qt_runtime.h"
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

constexpr const char* kUsage =
    "usage: reflash [--simulate[=SCENARIO]] [--trace FILE]\n"
    "       reflash --file F.kfw [--yes] [--attempts N] [--simulate[=SCENARIO]] [--trace FILE]\n"
    "  --file F.kfw        update from F.kfw in the terminal instead of the window\n"
    "  --yes               accept the firmware file's warning without asking\n"
    "  --attempts N        give up after N failed passes (default 5)\n"
    "  --simulate[=FILE]   use the simulated unit (optionally driven by a scenario file)\n"
    "  --save-flash FILE   with --simulate: write the simulated unit's flash to FILE at the end\n"
    "  --trace FILE        write one line per USB transfer to FILE\n";

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const std::string& name) -> std::optional<std::string> {
      if (a == name && i + 1 < argc) return std::string(argv[++i]);
      if (a.rfind(name + "=", 0) == 0) return a.substr(name.size() + 1);
      return std::nullopt;
    };
    if (a == "--yes") {
      o.yes = true;
    } else if (a == "--simulate") {
      o.simulate = true;
    } else if (a.rfind("--simulate=", 0) == 0) {
      o.simulate = true;
      o.scenario = a.substr(11);
    } else if (auto v = value("--file")) {
      o.file = *v;
    } else if (auto v = value("--trace")) {
      o.trace = *v;
    } else if (auto v = value("--save-flash")) {
      o.saveFlash = *v;
    } else if (auto v = value("--attempts")) {
      const auto [ptr, ec] = std::from_chars(v->data(), v->data() + v->size(), o.passes);
      if (ec != std::errc() || ptr != v->data() + v->size() || o.passes < 1) {
        error = "reflash: --attempts takes a whole number of 1 or more";
        return std::nullopt;
      }
    } else if (a == "--help" || a == "-h") {
      error.clear();
      return std::nullopt;
    } else {
      error = "reflash: unknown option '" + a + "'";
      return std::nullopt;
    }
  }
  if (!o.saveFlash.empty() && !o.simulate) {
    error = "reflash: --save-flash needs --simulate";
    return std::nullopt;
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto options = ParseOptions(argc, argv, error);
  if (!options) {
    (error.empty() ? std::cout : std::cerr) << (error.empty() ? "" : error + "\n") << kUsage;
    return error.empty() ? 0 : 2;
  }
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
    flow.Button1Click();
    status = front.Conclude(flow.outcome());
    flow.FormClose();
  } else {
    QWidget* parent = nullptr;
    reflash::WindowDialogs dialogs(parent);
    const auto ruleCheck = reflash::MakeDeviceRuleCheck(dialogs, options->simulate, true);
    usb::UsbLink link(*port, runtime, dialogs, usb::UsbLink::Flavor::kUpdater, ruleCheck.get());
    reflash::ReflashFlow flow(link, runtime, dialogs, dialogs);
    reflash::ReflashWindow* window = nullptr;
    flow.onFormChanged = [&] {
      if (window) window->Render();
    };
    Guarded(dialogs, [&] { flow.OpenLocateClick(); });
    window = new reflash::ReflashWindow(flow);
    parent = window;
    window->show();
    status = app->exec();
    delete window;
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
