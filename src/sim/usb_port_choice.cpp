/*
 * Builds the port a program talks through: a simulated unit behind SimBackend, or the USB backend
 * this build was compiled with, optionally wrapped in a TracingBackend that writes to the trace
 * file. After construction port_ points at the outermost layer. Open turns any construction error
 * into a line on the error stream and a null result.
 */
#include "sim/usb_port_choice.h"

#include <ostream>
#include <stdexcept>

#include "sim/trace_file.h"

#ifdef GLACIEN_USB_LIBUSB
#include "usblink/libusb_backend.h"
#endif
#ifdef GLACIEN_USB_WINUSB
#include "usblink/winusb_backend.h"
#endif

namespace glacien::sim {

std::unique_ptr<UsbPortChoice> UsbPortChoice::Open(bool simulate, const std::string& scenario,
                                                   const std::string& trace, Clock& clock,
                                                   TimerService& timers, std::ostream& errors,
                                                   const std::string& program) {
  try {
    return std::make_unique<UsbPortChoice>(simulate, scenario, trace, clock, timers);
  } catch (const std::exception& e) {
    // Members built before the throw have already been destroyed, so a null result leaves no
    // device or file open.
    errors << program << ": " << e.what() << std::endl;
    return nullptr;
  }
}

UsbPortChoice::UsbPortChoice(bool simulate, const std::string& scenario, const std::string& trace,
                             Clock& clock, TimerService& timers) {
  if (simulate) {
    // An empty scenario name gives a unit with no scripted commands.
    unit_ = std::make_unique<SimUnit>(scenario.empty() ? std::vector<ScenarioCommand>{}
                                                       : LoadScenarioFile(scenario));
    simBackend_ = std::make_unique<SimBackend>(*unit_, clock, timers);
    // A program's simulated unit takes the time the bus would, so that a long exchange (a
    // firmware update) lasts about as long as with a real unit.
    simBackend_->SetBusTiming(true);
    port_ = simBackend_.get();
  } else {
#if defined(GLACIEN_USB_LIBUSB)
    libusb_ = std::make_unique<usb::LibusbBackend>();
#elif defined(GLACIEN_USB_WINUSB)
    libusb_ = std::make_unique<usb::WinUsbBackend>();
#else
    throw std::runtime_error("this build has no USB port; only --simulate works");
#endif
    port_ = libusb_.get();
  }
  if (!trace.empty()) {
    traceFile_ = OpenTraceFile(trace);
    // The tracer wraps whichever port was chosen. It is declared after traceFile_ and the
    // backends, so it is destroyed before the stream and the port it refers to.
    tracer_ = std::make_unique<usb::TracingBackend>(*port_, clock, *traceFile_);
    port_ = tracer_.get();
  }
}

UsbPortChoice::~UsbPortChoice() = default;

}  // namespace glacien::sim
