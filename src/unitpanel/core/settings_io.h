#pragma once

#include <functional>
#include <string>

#include "common/clock.h"
#include "common/dialogs.h"
#include "unitpanel/core/form_model.h"
#include "unitpanel/core/packet_catalogue.h"
#include "unitpanel/core/pending_flags.h"
#include "unitpanel/core/settings_store.h"
#include "unitpanel/core/unit_records.h"

namespace glacien::unitpanel {

// Loading the stored configuration into the pages, saving it group by group, and the defaults.
class SettingsIo {
 public:
  static constexpr int kDefaultBootIndex = 33;

  struct Parts {
    FormModel& form;
    Sensors& sensors;
    FanSettings& fans;
    // The unit the program shows, as stored.
    bool& isCelsius;
    PendingFlags& pending;
    // A stored value out of its range (a limit, a list choice) is told in the status bar.
    StatusMessages& messages;
    Timer& displayIntervalTimer;
    // Sends the boot temperature with the fan settings.
    PacketCatalogue& unit;
    SettingsStore& store;
    Clock& clock;
    Dialogs& dialogs;
    // The location box of sensor 2..5 shows "N/A" in place of the sensor's location.
    std::function<bool(int sensor)> showsNotFitted;
    // The Fahrenheit button's click, run when the stored choice checks it.
    std::function<void()> fahrenheitChosen;
  };
  explicit SettingsIo(Parts parts) : p_(std::move(parts)) {}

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
  void LoadListIndex(const std::string& name, ComboBox& list);
  // A stored limit as its field can hold it; one outside the field's bounds is brought to the
  // nearer bound, and the status bar names it.
  int32_t BoundedLimit(const std::string& name, int32_t value, const SpinEdit& field);

  Parts p_;
};

}  // namespace glacien::unitpanel
