/*
 * Gives the fuzz targets one object for the control centre's power, sound, tray-icon and shell
 * ports, in which every call does nothing except a power-off request, which runs the callback it
 * holds.
 */
#pragma once

#include <functional>
#include <string>

#include "unitpanel/core/shell.h"
#include "unitpanel/core/system_ports.h"

namespace glacien::fuzz {

// The control centre's desktop ports, silent; a power-off request is handed to `onPowerOff`.
struct QuietPorts final : unitpanel::Power,
                          unitpanel::Sound,
                          unitpanel::TrayIcon,
                          unitpanel::Shell {
  // Runs onPowerOff first when one is set, then answers with an empty string; with no callback set
  // the request has no effect.
  std::string RequestPowerOff() override {
    if (onPowerOff) onPowerOff();
    return {};
  }
  void PlayAlarm() override {}
  void SetAnimate(bool) override {}
  void ShowImage0() override {}
  void ShowNoUnit(bool) override {}
  void ShowState(unitpanel::TrayState) override {}
  void SetHint(const std::string&) override {}
  bool MainFormVisible() const override { return true; }
  void BringToFront() override {}
  void ShowForAlarm() override {}
  void ShowHelp(int) override {}
  void StatusBarChanged(const std::string&) override {}
  void ModelChanged() override {}
  void ReportProblem(const std::string&) override {}
  void MarkUrgent() override {}
  void Quit() override {}
  std::function<void()> onPowerOff;
};

}  // namespace glacien::fuzz
