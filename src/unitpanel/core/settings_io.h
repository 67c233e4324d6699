#pragma once

#include <string>

namespace glacien::unitpanel {

struct CentreContext;
struct ComboBox;
class ControlCentre;

// Loading the stored configuration into the pages, saving it group by group, and the defaults.
class SettingsIo {
 public:
  static constexpr int kDefaultBootIndex = 33;

  SettingsIo(CentreContext& context, ControlCentre& centre) : c_(context), centre_(centre) {}

  void LoadSensorSettings();
  void LoadDisplaySettings();
  void LoadUnitSettings();
  void SaveBootTemperature();
  void SaveDisplayParameters();
  void SaveHighLow();
  void SaveSensorNames();
  void SaveWarningLimits();
  void SaveShutdownLimits();
  void ApplyDefaults();

 private:
  // Selects a stored list index; an index that is no entry keeps the default and says so.
  void LoadListIndex(const std::string& name, ComboBox& list, bool noneAllowed = false);

  CentreContext& c_;
  ControlCentre& centre_;
};

}  // namespace glacien::unitpanel
