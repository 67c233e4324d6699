#pragma once

#include <iosfwd>
#include <memory>
#include <ostream>
#include <string>

#include "common/clock.h"
#include "sim/sim_backend.h"
#include "sim/sim_unit.h"
#include "usblink/usb_backend.h"
#include "usblink/usb_trace.h"

namespace glacien::sim {

// The USB port a program talks through: the simulated unit (optionally driven by a scenario)
// or libusb, with the trace in between when one is asked for.
class UsbPortChoice {
 public:
  // Throws std::runtime_error with a message for the user (a bad scenario, an unwritable trace).
  UsbPortChoice(bool simulate, const std::string& scenario, const std::string& trace, Clock& clock,
                TimerService& timers);
  ~UsbPortChoice();
  // The same, or null after telling the user why on `errors` as "<program>: <why>".
  static std::unique_ptr<UsbPortChoice> Open(bool simulate, const std::string& scenario,
                                             const std::string& trace, Clock& clock,
                                             TimerService& timers, std::ostream& errors,
                                             const std::string& program);

  usb::UsbBackend& port() { return *port_; }
  // Null unless simulating.
  SimUnit* unit() { return unit_.get(); }
  SimBackend* simBackend() { return simBackend_.get(); }

 private:
  std::unique_ptr<SimUnit> unit_;
  std::unique_ptr<SimBackend> simBackend_;
  std::unique_ptr<usb::UsbBackend> libusb_;
  std::unique_ptr<std::ostream> traceFile_;
  std::unique_ptr<usb::TracingBackend> tracer_;
  usb::UsbBackend* port_ = nullptr;
};

}  // namespace glacien::sim
