// The physical model of a firmware update against the simulated unit: the same update run in
// virtual time, where computing takes none and time passes only where a real unit's would: the
// packets on the full-speed bus (SimBackend's bus timing, as the programs' simulated unit has
// it) and the waits of the link and the unit (restarts, enumeration, pauses of the protocol).
// Prints the milliseconds.
#include <iostream>
#include <optional>
#include <string>

#include "common/manual_clock.h"
#include "reflash/core/reflash_flow.h"
#include "sim/sim_backend.h"
#include "sim/sim_unit.h"
#include "usblink/usb_link.h"

namespace {

using namespace glacien;

class Answers final : public Dialogs {
 public:
  void ShowMessage(const std::string&) override {}
  bool Confirm(const std::string&, const std::string&) override { return true; }
  int Choose(const std::string&, const std::string&, const std::vector<std::string>&) override {
    return 0;
  }
};

class GivenFile final : public reflash::FirmwareFileChooser {
 public:
  explicit GivenFile(std::string path) : path_(std::move(path)) {}
  std::optional<std::string> ChooseFile(const std::string&, const std::string&) override {
    return path_;
  }
  std::string ChooseAgainHint() const override { return {}; }

 private:
  std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: reflash_virtual_time FILE.kfw\n";
    return 2;
  }
  ManualClock clock;
  Answers answers;
  GivenFile chooser(argv[1]);
  sim::SimUnit unit;
  sim::SimBackend backend(unit, clock, clock);
  backend.SetBusTiming(true);
  usb::UsbLink link(backend, clock, answers, usb::UsbLink::Flavor::kUpdater);
  reflash::ReflashFlow flow(link, clock, answers, chooser);
  const Millis start = clock.Now();
  flow.OpenLocateClick();
  flow.Button1Click();
  if (flow.outcome() != reflash::FlowOutcome::kSucceeded) {
    std::cerr << "reflash_virtual_time: the update did not succeed\n";
    return 1;
  }
  std::cout << (clock.Now() - start).count() << "\n";
  return 0;
}
