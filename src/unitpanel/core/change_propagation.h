#pragma once

#include <functional>
#include <string>

#include "unitpanel/core/packet_catalogue.h"
#include "unitpanel/core/pending_flags.h"

namespace glacien::unitpanel {

// Works off the pending settings groups every 4 s, one packet or one save per group, in a
// fixed order.
class ChangePropagation {
 public:
  struct Parts {
    PendingFlags& pending;
    // Writes the unit's packets.
    PacketCatalogue& unit;
    // What the unit's line 1 shows when the primary text is due.
    std::function<std::string()> primaryLine1;
    // Takes the sensor rows into the evaluation, each row on its own.
    std::function<void()> applyEditedRows;
    // The saves, one per settings group.
    std::function<void()> saveDisplayParameters;
    std::function<void()> saveHighLow;
    std::function<void()> saveSensorNames;
    std::function<void()> saveWarningLimits;
    std::function<void()> saveShutdownLimits;
    std::function<void()> saveBootTemperature;
  };
  explicit ChangePropagation(Parts parts) : p_(std::move(parts)) {}
  void WriteChangesTimerTimer();

 private:
  Parts p_;
};

}  // namespace glacien::unitpanel
