#pragma once

#include <functional>
#include <span>
#include <string>

#include "common/dialogs.h"
#include "unitpanel/core/unit_records.h"

namespace glacien::unitpanel {

class PacketExchange;

// Pure codec: payload bytes to the stored records and back.
void DecodeLiveStatus(std::span<const uint8_t> payload, LiveStatus& live, Sensors& sensors);
void DecodeUnitConfig(std::span<const uint8_t> payload, UnitConfig& config);
Payload EncodeUnitConfig(const UnitConfig& config);
void DecodeFanSettings(std::span<const uint8_t> payload, FanSettings& fans);
Payload EncodeFanSettings(const FanSettings& fans);
// The display text rule: padded with spaces, cut after 16 characters, eight spaces after.
Payload EncodeDisplayText(const std::string& text);
// A whole write request frame for a payload.
std::array<uint8_t, layout::kWriteRequestSize> WriteFrame(uint8_t packet, const Payload& payload);

// The reply parsers and request writers of the unit's packets.
class PacketCatalogue {
 public:
  struct Hooks {
    // After packet 1 is stored: the live display pass (the core decides whether it runs).
    std::function<void()> liveStatusArrived;
    // Packet 2 carried these operation hours.
    std::function<void(int32_t)> operationHoursArrived;
    // After packet 2 is stored: true for the first reply of the run.
    std::function<void(bool first)> unitConfigArrived;
    // Texts the display writers send.
    std::function<std::string()> primaryText;
    std::function<std::string()> secondaryText;
    std::function<std::string()> displayLine2Text;
  };

  PacketCatalogue(StoredPackets& stored, Sensors& sensors, Dialogs& dialogs);
  void SetExchange(PacketExchange* exchange) { exchange_ = exchange; }
  Hooks& hooks() { return hooks_; }

  void ComDataPacket1Packet(std::span<const uint8_t> payload);
  void ComDataPacket2Packet(std::span<const uint8_t> payload);
  void ComDataPacket3Packet(std::span<const uint8_t> payload);
  void ComDataPacket6Packet(std::span<const uint8_t> payload);
  void ComDataPacket7Packet(std::span<const uint8_t> payload);

  void WritePacket2();
  void WritePacket3();
  void WritePacket6Primary();
  void WritePacket6Secondary();
  void WritePacket7();
  // Packet 6 or 7 with this text (the blank lines at close).
  void WriteDisplayText(uint8_t packet, const std::string& text);

 private:
  void Send(uint8_t packet, const Payload& payload);

  StoredPackets& stored_;
  Sensors& sensors_;
  Dialogs& dialogs_;
  PacketExchange* exchange_ = nullptr;
  Hooks hooks_;
};

}  // namespace glacien::unitpanel
