#pragma once

namespace glacien::unitpanel {

struct CentreContext;
struct SpinEdit;

// The sensor rows of the Setup page: locations, Higher/Lower, limits, and the presence rules
// that follow every live reading.
class SensorSetup {
 public:
  explicit SensorSetup(CentreContext& context) : c_(context) {}

  // `sensor` is 2..5 for the location and Higher/Lower boxes, 1..5 for the limit fields.
  void SetupSensorComboBoxChange(int sensor);
  void ParHighLowChange(int sensor);
  void SensorAlmChange(int sensor);
  void SensorShDnChange(int sensor);
  void RefreshSensorRows();

  // Setting a limit field from code runs its change handler, as typing would.
  void SetWarningField(int sensor, int value);
  void SetShutDownField(int sensor, int value);
  // Enables or disables the "When" box and both limit fields of a row.
  void EnableRow(int sensor, bool enabled);

 private:
  CentreContext& c_;
};

}  // namespace glacien::unitpanel
