// reflash for a build without Qt: the firmware updater in a terminal (--file).
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/loop_runtime.h"
#include "common/program_arguments.h"
#include "common/utf8_path.h"
#include "platform/windows/windows_places.h"
#include "reflash/core/reflash_flow.h"
#include "reflash/ui/reflash_options.h"
#include "reflash/ui/terminal_front_end.h"
#include "sim/sim_unit.h"
#include "sim/usb_port_choice.h"
#include "usblink/usb_link.h"

using namespace glacien;

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = ProgramArguments(argc, argv);
  int exitCode = 0;
  const auto options = reflash::ParseReflashOptions(static_cast<int>(arguments.size()),
                                                    ArgumentPointers(arguments).data(), exitCode);
  if (!options) return exitCode;
  if (options->file.empty()) {
    std::cerr << "reflash: this build has no window; give the firmware file with --file F.kfw"
              << std::endl;
    return 2;
  }

  LoopRuntime runtime;
  std::unique_ptr<sim::UsbPortChoice> ports;
  try {
    ports = std::make_unique<sim::UsbPortChoice>(options->simulate, options->scenario,
                                                 options->trace, runtime, runtime);
  } catch (const std::exception& e) {
    std::cerr << "reflash: " << e.what() << std::endl;
    return 2;
  }
  sim::SimUnit* unit = ports->unit();

  int status = 0;
  {
    reflash::TerminalFrontEnd front(options->file, options->yes, std::cin, std::cout, std::cerr);
    usb::UsbLink link(ports->port(), runtime, front, usb::UsbLink::Flavor::kUpdater);
    reflash::ReflashFlow flow(link, runtime, front, front, {options->passes});
    flow.onFormChanged = [&] { front.Render(flow.form()); };
    reflash::CatchInterrupts();
    flow.cancelSource = reflash::InterruptRequested;
    flow.OpenLocateClick();
    flow.Reflash();
    status = front.Conclude(flow.outcome());
    flow.FormClose();
  }

  if (unit && !options->saveFlash.empty()) {
    const auto& flash = unit->bootFirmware().flash();
    std::ofstream out(PathFromUtf8(options->saveFlash), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(flash.data()),
              static_cast<std::streamsize>(flash.size()));
    if (!out) {
      std::cerr << "reflash: cannot write '" << options->saveFlash << "'" << std::endl;
      return 2;
    }
  }
  return status;
}
