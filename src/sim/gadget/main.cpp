// unitsim-gadget: the simulated unit as a real USB device, through FunctionFS.
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "sim/gadget/ffs_function.h"
#include "sim/gadget/unit_gadget.h"
#include "sim/scenario.h"
#include "sim/sim_unit.h"

namespace {

using namespace glacien;

// Holds the parsed command line; each string field stays empty when its option is not given.
struct Options {
  std::string ffsDir;
  std::string gadgetDir;
  std::string scenario;
  std::string flashOut;
};

constexpr const char* kUsage =
    "usage: unitsim-gadget [--gadget DIR] [--scenario FILE] [--flash-out FILE] FFS_DIR\n"
    "  FFS_DIR          a mounted FunctionFS instance, linked into a configfs gadget\n"
    "  --gadget DIR     the configfs gadget; its UDC is unbound and bound again when the unit\n"
    "                   leaves the bus and comes back (unplug, plug, restart into boot mode)\n"
    "  --scenario FILE  drive the unit by a scenario file\n"
    "  --flash-out FILE write the boot firmware's flash to FILE when stopped\n";

// Returns nullopt for help (with error left empty) and for bad input (with error set). An option
// given as the last argument has no value, so it falls through to the unexpected-argument branch.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--gadget" && i + 1 < argc) {
      o.gadgetDir = argv[++i];
    } else if (a == "--scenario" && i + 1 < argc) {
      o.scenario = argv[++i];
    } else if (a == "--flash-out" && i + 1 < argc) {
      o.flashOut = argv[++i];
    } else if (a == "--help" || a == "-h") {
      return std::nullopt;
    } else if (a.rfind("--", 0) == 0 || !o.ffsDir.empty()) {
      error = "unitsim-gadget: unexpected argument '" + a + "'";
      return std::nullopt;
    } else {
      o.ffsDir = a;
    }
  }
  if (o.ffsDir.empty()) {
    error = "unitsim-gadget: the FunctionFS folder is missing";
    return std::nullopt;
  }
  return o;
}

// Set from the SIGINT/SIGTERM handler and polled by UnitGadget::Run.
std::atomic<bool> stopRequested{false};

// Dumps the whole 64 KiB boot flash image; returns true only when the stream is still good after
// the write.
bool WriteFlash(const sim::SimUnit& unit, const std::string& path) {
  const std::vector<uint8_t>& flash = unit.bootFirmware().flash();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(flash.data()),
            static_cast<std::streamsize>(flash.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto options = ParseOptions(argc, argv, error);
  if (!options) {
    (error.empty() ? std::cout : std::cerr) << (error.empty() ? "" : error + "\n") << kUsage;
    // Help goes to stdout with exit status 0, and a parse error goes to stderr with status 2.
    return error.empty() ? 0 : 2;
  }
  try {
    sim::SimUnit unit(options->scenario.empty() ? std::vector<sim::ScenarioCommand>{}
                                                : sim::LoadScenarioFile(options->scenario));
    sim::FfsFunction function(options->ffsDir);
    // The handlers are installed only after the scenario is loaded and FunctionFS is set up; until
    // then, SIGINT and SIGTERM keep their default action.
    struct sigaction stop {};
    stop.sa_handler = [](int) { stopRequested = true; };
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    {
      sim::UnitGadget gadget(unit, function, options->gadgetDir);
      gadget.Run(stopRequested);
    }
    if (!options->flashOut.empty() && !WriteFlash(unit, options->flashOut)) {
      std::cerr << "unitsim-gadget: cannot write the flash to '" << options->flashOut << "'"
                << std::endl;
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "unitsim-gadget: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
