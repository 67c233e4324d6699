#pragma once

#include <functional>
#include <string>

#include "unitpanel/core/system_ports.h"

namespace glacien::platform {

// For --simulate: the PC is never switched off; the request is only reported.
class ReportingPower final : public unitpanel::Power {
 public:
  using Report = std::function<void(const std::string&)>;
  explicit ReportingPower(Report report) : report_(std::move(report)) {}

  std::string RequestPowerOff() override {
    ++requests_;
    report_("Simulation: the PC would be powered off now");
    return {};
  }
  int Requests() const { return requests_; }

 private:
  Report report_;
  int requests_ = 0;
};

}  // namespace glacien::platform
