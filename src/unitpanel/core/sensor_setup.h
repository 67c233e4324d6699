#pragma once

#include <array>
#include <optional>
#include <string>

#include "common/dialogs.h"
#include "unitpanel/core/form_model.h"
#include "unitpanel/core/pending_flags.h"
#include "unitpanel/core/unit_records.h"

namespace glacien::unitpanel {

// Enables or disables the "When" box and both limit fields of sensor `sensor`'s row.
void EnableSensorRow(FormModel& form, int sensor, bool enabled);
// Setting a limit field from code sets the sensor's evaluated limit with it.
void SetWarningField(FormModel& form, Sensors& sensors, int sensor, int value);
void SetShutDownField(FormModel& form, Sensors& sensors, int sensor, int value);
// Both limit fields of the row hold a number: the row can take effect.
bool RowHoldsNumbers(const FormModel& form, int sensor);
// Writes the note beside the row's limits from what the row shows.
void MarkSensorRow(FormModel& form, int sensor);

// The sensor rows of the Setup page: locations, Higher/Lower, limits, and the presence rules
// that follow every live reading.
class SensorSetup {
 public:
  struct Parts {
    FormModel& form;
    Sensors& sensors;
    const bool& isCelsius;
    PendingFlags& pending;
    StatusMessages& messages;
    Dialogs& dialogs;
  };
  explicit SensorSetup(const Parts& parts) : p_(parts) {}

  // `sensor` is 2..5 for the location and Higher/Lower boxes, 1..5 for the limit fields.
  void SetupSensorComboBoxChange(int sensor);
  void ParHighLowChange(int sensor);
  void SensorAlmChange(int sensor);
  void SensorShDnChange(int sensor);
  void RefreshSensorRows();

  static constexpr int kHigherItem = 0;
  static constexpr int kLowerItem = 1;

  // Takes each row whose limit fields hold numbers, direction and limits together, into the
  // evaluated sensor data. A row that does not keeps its last limits in force and says so.
  void ApplyEditedRows();
  // The location box of sensor 2..5 shows "N/A" in place of the sensor's location.
  bool ShowsNotFitted(int sensor) const { return showsNotFitted_[sensor - 1]; }

  // The direction and limits, in whole degrees Celsius, that suit a sensor at a location of
  // the list; nothing for a location the user typed.
  struct Proposal {
    bool higher;
    int warning;
    int shutDown;
  };
  static std::optional<Proposal> ProposalFor(const std::string& location);

 private:
  // Puts a location's proposal into the row, in the unit shown.
  void Propose(int sensor, const Proposal& proposal);

  void EnableRow(int sensor, bool enabled) { EnableSensorRow(p_.form, sensor, enabled); }

  Parts p_;
  std::array<bool, 5> showsNotFitted_{};
  // Rows whose page values could not be taken at the last tick.
  std::array<bool, 5> heldBack_{};
};

}  // namespace glacien::unitpanel
