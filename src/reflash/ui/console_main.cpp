// reflash for a build without Qt: the firmware updater in a terminal (--file).
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/loop_runtime.h"
#include "common/program_arguments.h"
#include "platform/windows/windows_places.h"
#include "reflash/ui/reflash_options.h"
#include "reflash/ui/terminal_front_end.h"
#include "sim/sim_unit.h"
#include "sim/usb_port_choice.h"

using namespace glacien;

// The parser is given the strings ProgramArguments returns, and their count, rather than argc and
// argv themselves.
int main(int argc, char** argv) {
  const std::vector<std::string> arguments = ProgramArguments(argc, argv);
  int exitCode = 0;
  const auto options = reflash::ParseReflashOptions(static_cast<int>(arguments.size()),
                                                    ArgumentPointers(arguments).data(), exitCode);
  if (!options) return exitCode;
  // This build has only the terminal path, so a missing --file ends with status 2 before any port
  // is opened.
  if (options->file.empty()) {
    std::cerr << "reflash: this build has no window; give the firmware file with --file F.kfw"
              << std::endl;
    return 2;
  }

  // The one LoopRuntime fills both runtime parameters of Open; a failed open ends with status 2.
  LoopRuntime runtime;
  const auto ports = sim::UsbPortChoice::Open(options->simulate, options->scenario, options->trace,
                                              runtime, runtime, std::cerr, "reflash");
  if (!ports) return 2;
  sim::SimUnit* unit = ports->unit();

  const int status = reflash::UpdateInTerminal(*options, ports->port(), runtime);
  // The flash image is saved only when a simulated unit exists and --save-flash was given. A
  // failed write replaces the update's status with 2.
  if (unit && !options->saveFlash.empty() &&
      !reflash::SaveFlashImage(unit->bootFirmware().flash(), options->saveFlash, std::cerr))
    return 2;
  return status;
}
