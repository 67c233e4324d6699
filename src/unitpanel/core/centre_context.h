#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/clock.h"
#include "unitpanel/core/centre_ports.h"
#include "unitpanel/core/cpu_monitor.h"
#include "unitpanel/core/form_model.h"
#include "unitpanel/core/history.h"
#include "unitpanel/core/packet_catalogue.h"
#include "unitpanel/core/packet_exchange.h"
#include "unitpanel/core/pending_flags.h"
#include "unitpanel/core/protection.h"
#include "unitpanel/core/unit_records.h"

namespace glacien::unitpanel {

struct CentreTimers {
  std::unique_ptr<Timer> WriteChangesTimer;
  std::unique_ptr<Timer> DisplayIntervalTimer;
  std::unique_ptr<Timer> MaintainTimer;
  std::unique_ptr<Timer> HoursRunTimer;
  std::unique_ptr<Timer> UpdateDataTimer;
  std::unique_ptr<Timer> StatusTimer;
  std::unique_ptr<Timer> ShutDownTimer;
  std::unique_ptr<Timer> BlinkTimer;
  // One shot: the unit learns of the power-off request a while after it went out.
  std::unique_ptr<Timer> ShutdownNoticeTimer;
};

// The control centre's own state. Each topic is handed the parts of it that it reads or writes;
// all of it is touched on the GUI thread only, except the CPU cells.
struct CentreContext {
  // Every reply the exchange receives goes to `onReply`.
  CentreContext(const CentrePorts& p, PacketExchange::ReplyHandler onReply)
      : ports(p),
        catalogue(stored, sensors, p.dialogs,
                  [this](const uint8_t* frame) {
                    // The boot firmware takes none of these: it would only time out.
                    if (connection != Connection::kBootFirmware) exchange.ExchangePacket(frame);
                  }),
        exchange(p.link, std::move(onReply), messages, p.dialogs) {}

  CentrePorts ports;
  FormModel form;
  Sensors sensors;
  StoredPackets stored;
  StatusMessages messages;
  PendingFlags pending;
  PacketCatalogue catalogue;
  PacketExchange exchange;
  History history;

  bool IsCelsius = true;
  bool CreationComplete = false;
  bool ShowPrimaryNext = true;
  bool terminating = false;
  std::string DisplayLine2Text;
  std::string TrayAlarmText;
  // Whether the unit answers; readings are unknown while it does not.
  Connection connection = Connection::kConnected;
  // The last pass's decision.
  ProtectionVerdict verdict;
  // What the unit's line 1 shows instead of the user's primary text (the count-down's warning).
  std::optional<std::string> line1Override;
  // Shared with the CPU monitor thread.
  CpuCells cells;

  // What the unit's line 1 shows when the primary text is due.
  std::string PrimaryLine1() const { return line1Override.value_or(form.PrimaryTextComboBox.text); }
};

}  // namespace glacien::unitpanel
