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
#include "reflash/ui/reflash_window.h"
#include "reflash/ui/terminal_front_end.h"
#include "sim/scenario.h"
#include "sim/sim_backend.h"
#include "sim/sim_unit.h"
#include "usblink/libusb_backend.h"
#include "usblink/usb_link.h"
#include "usblink/usb_trace.h"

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
  std::unique_ptr<QCoreApplication> app;
  if (terminal) {
    app = std::make_unique<QCoreApplication>(argc, argv);
  } else {
    app = std::make_unique<QApplication>(argc, argv);
  }
  QCoreApplication::setApplicationName(reflash::texts::kApplicationTitle);

  QtRuntime runtime;
  std::unique_ptr<sim::SimUnit> unit;
  std::unique_ptr<usb::UsbBackend> backend;
  try {
    if (options->simulate) {
      unit = std::make_unique<sim::SimUnit>(options->scenario.empty()
                                                ? std::vector<sim::ScenarioCommand>{}
                                                : sim::LoadScenarioFile(options->scenario));
      backend = std::make_unique<sim::SimBackend>(*unit, runtime, runtime);
    } else {
      backend = std::make_unique<usb::LibusbBackend>();
    }
  } catch (const std::exception& e) {
    std::cerr << "reflash: " << e.what() << std::endl;
    return 2;
  }

  std::ofstream traceFile;
  std::unique_ptr<usb::TracingBackend> tracer;
  usb::UsbBackend* port = backend.get();
  if (!options->trace.empty()) {
    traceFile.open(options->trace, std::ios::out | std::ios::trunc);
    if (!traceFile) {
      std::cerr << "reflash: cannot write the trace file '" << options->trace << "'" << std::endl;
      return 2;
    }
    tracer = std::make_unique<usb::TracingBackend>(*backend, runtime, traceFile);
    port = tracer.get();
  }

  int status = 0;
  if (terminal) {
    reflash::TerminalFrontEnd front(options->file, options->yes, std::cin, std::cout, std::cerr);
    usb::UsbLink link(*port, runtime, front, usb::UsbLink::Flavor::kUpdater);
    reflash::ReflashFlow flow(link, runtime, front, front, {options->passes});
    flow.onFormChanged = [&] { front.Render(flow.form()); };
    flow.OpenLocateClick();
    if (!link.ConnectProblem().empty()) front.ShowMessage(link.ConnectProblem());
    flow.Button1Click();
    front.Conclude(flow.outcome());
    flow.FormClose();
    status = flow.outcome() == reflash::FlowOutcome::kSucceeded ? 0 : 1;
  } else {
    QWidget* parent = nullptr;
    reflash::WindowDialogs dialogs(parent);
    usb::UsbLink link(*port, runtime, dialogs, usb::UsbLink::Flavor::kUpdater);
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
