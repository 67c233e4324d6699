// unitpanel: the Glacien control centre.
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "common/qt/qt_runtime.h"
#include "sim/scenario.h"
#include "sim/sim_backend.h"
#include "sim/sim_unit.h"
#include "unitpanel/core/packet_catalogue.h"
#include "unitpanel/core/packet_exchange.h"
#include "unitpanel/ui/console_dialogs.h"
#include "usblink/libusb_backend.h"
#include "usblink/usb_link.h"
#include "usblink/usb_trace.h"

namespace {

using namespace glacien;

struct Options {
  bool headless = false;
  bool simulate = false;
  std::string scenario;
  std::string trace;
};

constexpr const char* kUsage =
    "usage: unitpanel [--headless] [--simulate[=SCENARIO]] [--trace FILE]\n"
    "  --headless          run without a window; status lines on stdout, errors on stderr\n"
    "  --simulate[=FILE]   use the simulated unit (optionally driven by a scenario file)\n"
    "  --trace FILE        write one line per USB transfer to FILE\n";

std::optional<Options> ParseOptions(const QStringList& args, std::string& error) {
  Options o;
  for (int i = 1; i < args.size(); ++i) {
    const std::string a = args[i].toStdString();
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--simulate") {
      o.simulate = true;
    } else if (a.rfind("--simulate=", 0) == 0) {
      o.simulate = true;
      o.scenario = a.substr(11);
    } else if (a == "--trace" && i + 1 < args.size()) {
      o.trace = args[++i].toStdString();
    } else if (a.rfind("--trace=", 0) == 0) {
      o.trace = a.substr(8);
    } else if (a == "--help" || a == "-h") {
      error.clear();
      return std::nullopt;
    } else {
      error = "unitpanel: unknown option '" + a + "'";
      return std::nullopt;
    }
  }
  return o;
}

std::string DescribeLiveStatus(const unitpanel::LiveStatus& live,
                               const unitpanel::Sensors& sensors) {
  std::string line = "status " + std::to_string(live.statusCode) + " | temperatures";
  for (const auto& s : sensors) line += " " + std::to_string(s.temperature);
  line += " C | fans " + std::to_string(live.frontFanSpeed) + " " +
          std::to_string(live.rearFanSpeed) + " RPM";
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::string error;
  const auto options = ParseOptions(app.arguments(), error);
  if (!options) {
    (error.empty() ? std::cout : std::cerr) << (error.empty() ? "" : error + "\n") << kUsage;
    return error.empty() ? 0 : 2;
  }

  QtRuntime runtime;
  ConsoleDialogs dialogs;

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
    std::cerr << "unitpanel: " << e.what() << std::endl;
    return 2;
  }

  std::ofstream traceFile;
  std::unique_ptr<usb::TracingBackend> tracer;
  usb::UsbBackend* port = backend.get();
  if (!options->trace.empty()) {
    traceFile.open(options->trace, std::ios::out | std::ios::trunc);
    if (!traceFile) {
      std::cerr << "unitpanel: cannot write the trace file '" << options->trace << "'" << std::endl;
      return 2;
    }
    tracer = std::make_unique<usb::TracingBackend>(*backend, runtime, traceFile);
    port = tracer.get();
  }

  usb::UsbLink link(*port, runtime, dialogs, usb::UsbLink::Flavor::kControlCentre);
  unitpanel::StoredPackets stored;
  unitpanel::Sensors sensors;
  unitpanel::StatusMessages messages;
  unitpanel::PacketCatalogue catalogue(stored, sensors, dialogs);
  unitpanel::PacketExchange exchange(link, catalogue, messages, dialogs);

  link.UsbInstallDriver();
  if (!link.UsbConnect()) {
    dialogs.ShowMessage("USB connection failed - unable to run program");
    if (!link.ConnectProblem().empty()) dialogs.ShowMessage(link.ConnectProblem());
    return 1;
  }
  exchange.UsbReady = true;
  exchange.ReadInitialPackets(runtime);

  auto flushMessages = [&] {
    while (!messages.empty()) {
      std::cout << messages.front() << std::endl;
      messages.pop_front();
    }
  };
  catalogue.hooks().liveStatusArrived = [&] {
    std::cout << DescribeLiveStatus(stored.liveStatus, sensors) << std::endl;
  };
  auto poll = runtime.CreateTimer([&] {
    exchange.SendReadRequest(unitpanel::layout::kPacketLiveStatus);
    flushMessages();
  });
  poll->SetInterval(Millis(3000));
  poll->SetEnabled(true);

  std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
  std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
  return app.exec();
}
