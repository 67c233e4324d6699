#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/dialogs.h"
#include "unitpanel/core/unit_records.h"

namespace glacien::unitpanel {

// Pure codec: payload bytes to the stored records and back.
void DecodeLiveStatus(std::span<const uint8_t> payload, LiveStatus& live, Sensors& sensors);
void DecodeUnitConfig(std::span<const uint8_t> payload, UnitConfig& config);
Payload EncodeUnitConfig(const UnitConfig& config);
void DecodeFanSettings(std::span<const uint8_t> payload, FanSettings& fans);
Payload EncodeFanSettings(const FanSettings& fans);
// The display text rule: padded with spaces, cut after 16 characters, eight spaces after. Takes
// the display's own bytes.
Payload EncodeDisplayText(const std::string& displayBytes);
// A text of the program (UTF-8) in the display's bytes: Latin-1, as the unit has always been sent
// what the user types; a character the display cannot show becomes '?'.
std::string DisplayBytesFromText(std::string_view text);
// A whole write request frame for a payload.
std::array<uint8_t, layout::kWriteRequestSize> WriteFrame(uint8_t packet, const Payload& payload);

// The reply parsers and request writers of the unit's packets. What follows from a stored reply
// is its caller's business: the catalogue only reads and writes the stored records.
class PacketCatalogue {
 public:
  // Hands a whole request frame to whatever carries it to the unit.
  using SendFrame = std::function<void(const uint8_t* frame)>;

  PacketCatalogue(StoredPackets& stored, Sensors& sensors, Dialogs& dialogs, SendFrame send);
  // A reply's payload to the parser of its packet. True when it was stored; false for a packet
  // without a parser and for a payload that could not be read (shown as an error).
  bool OnReply(uint8_t packet, std::span<const uint8_t> payload);

  bool OnLiveStatusReply(std::span<const uint8_t> payload);
  bool OnUnitConfigReply(std::span<const uint8_t> payload);
  bool OnFanSettingsReply(std::span<const uint8_t> payload);
  bool OnDisplayLine1Reply(std::span<const uint8_t> payload);
  bool OnDisplayLine2Reply(std::span<const uint8_t> payload);

  // Packets 2 and 3 carry bytes only the unit knows (its kept values, the operation hours): a
  // write of one that was never read waits for that read instead of sending zeros, and the reply
  // to our own write is therefore never taken for it.
  void WriteUnitConfig();
  void WriteFanSettings();
  // Sends the writes that waited for a read that has come since: the program's own values (the
  // unit letter, the fan speeds, a boot temperature the user chose) with the unit's kept bytes.
  void SendWaitingWrites();
  // The unit's display lines (packets 6 and 7). Line 1 is the user's text; line 2 is composed in
  // the display's own bytes, as its degree sign depends on the unit's character set.
  void WriteLine1(const std::string& text);
  void WriteLine2(const std::string& displayBytes);

 private:
  void Send(uint8_t packet, const Payload& payload);

  StoredPackets& stored_;
  Sensors& sensors_;
  Dialogs& dialogs_;
  SendFrame send_;
  bool unitConfigWaiting_ = false;
  bool fanSettingsWaiting_ = false;
};

}  // namespace glacien::unitpanel
