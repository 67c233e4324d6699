/*
 * Turns the unit's packet payloads into the stored records and back, and tracks writes that must
 * wait for a first read. Replies enter through OnReply, which picks a parser by packet number, and
 * each parser decodes into stored_ inside Guarded. Writes encode a stored record, wrap it in a
 * frame with WriteFrame and hand the frame to send_. For the config and fan packets, a write asked
 * for before the first read only sets a waiting flag. The next reply then keeps the program's
 * changed fields, and the merged record goes out only when the caller calls SendWaitingWrites.
 */
#include "unitpanel/core/packet_catalogue.h"

#include <algorithm>

#include "common/bytes.h"
#include "common/guard.h"
#include "common/text_encoding.h"

namespace glacien::unitpanel {

using namespace layout;

void DecodeLiveStatus(std::span<const uint8_t> p, LiveStatus& live, Sensors& sensors) {
  live.statusCode = p[p1::kStatusCode];
  for (int i = 0; i < kSensorCount; ++i)
    sensors[i].temperature = ReadS16Le(p, p1::kSensor1 + 2 * i) / 10;  // truncates toward zero
  live.frontFanSpeed = ReadU16Le(p, p1::kFrontFan);
  live.rearFanSpeed = ReadU16Le(p, p1::kRearFan);
}

void DecodeUnitConfig(std::span<const uint8_t> p, UnitConfig& c) {
  c.kept0 = p[p2::kKept0];
  c.temperatureUnit = p[p2::kTemperatureUnit];
  c.byte2 = p2::kByte2Value;  // the control centre always sends 2, whatever the unit says
  c.characterSet = p[p2::kCharacterSet];
  // The opaque bytes are copied whole so that the encode can send them back unchanged.
  std::copy_n(p.begin() + p2::kKept4, p2::kKept4Count, c.kept4.begin());
  c.kept14 = ReadU16Le(p, p2::kKept14);
  c.kept16 = p[p2::kKept16];
  c.operationHours = ReadU16Le(p, p2::kOperationHours);
  c.kept19 = ReadU16Le(p, p2::kKept19);
  c.kept21 = p[p2::kKept21];
  c.kept22 = p[p2::kKept22];
  c.kept23 = p[p2::kKept23];
}

Payload EncodeUnitConfig(const UnitConfig& c) {
  // Zero-filled, so any payload byte no field covers goes out as 0.
  Payload p{};
  p[p2::kKept0] = c.kept0;
  p[p2::kTemperatureUnit] = c.temperatureUnit;
  // Sends whatever byte2 holds; after any decode that is kByte2Value.
  p[p2::kByte2] = c.byte2;
  p[p2::kCharacterSet] = c.characterSet;
  std::copy(c.kept4.begin(), c.kept4.end(), p.begin() + p2::kKept4);
  WriteU16Le(p, p2::kKept14, c.kept14);
  p[p2::kKept16] = c.kept16;
  WriteU16Le(p, p2::kOperationHours, c.operationHours);
  WriteU16Le(p, p2::kKept19, c.kept19);
  p[p2::kKept21] = c.kept21;
  p[p2::kKept22] = c.kept22;
  p[p2::kKept23] = c.kept23;
  return p;
}

// The unit answers in the layout of the write, so the reply is read in that layout: reading the
// rear speeds from the front bytes would hand the user's rear setting back wrong.
void DecodeFanSettings(std::span<const uint8_t> p, FanSettings& f) {
  f.maximumFanSpeed = ReadU16Le(p, p3::kMaximumFanSpeed);
  f.frontMinimum = ReadU16Le(p, p3::kFrontMinimum);
  f.frontMaximum = ReadU16Le(p, p3::kFrontMaximum);
  f.bootTemperature = ReadS16Le(p, p3::kBootTemperature);
  // The kept values sit in consecutive 16-bit slots from kKeptValue1, and the kept bytes sit in
  // consecutive single bytes from kKeptByte1.
  for (size_t i = 0; i < p3::kKeptCount; ++i)
    f.keptValues[i] = ReadU16Le(p, p3::kKeptValue1 + 2 * i);
  f.rearMinimum = ReadU16Le(p, p3::kRearMinimum);
  f.rearMaximum = ReadU16Le(p, p3::kRearMaximum);
  for (size_t i = 0; i < p3::kKeptCount; ++i) f.keptBytes[i] = p[p3::kKeptByte1 + i];
}

Payload EncodeFanSettings(const FanSettings& f) {
  Payload p{};
  WriteU16Le(p, p3::kMaximumFanSpeed, f.maximumFanSpeed);
  WriteU16Le(p, p3::kFrontMinimum, f.frontMinimum);
  WriteU16Le(p, p3::kFrontMaximum, f.frontMaximum);
  WriteU16Le(p, p3::kBootTemperature, f.bootTemperature);
  for (size_t i = 0; i < p3::kKeptCount; ++i)
    WriteU16Le(p, p3::kKeptValue1 + 2 * i, f.keptValues[i]);
  WriteU16Le(p, p3::kRearMinimum, f.rearMinimum);
  WriteU16Le(p, p3::kRearMaximum, f.rearMaximum);
  for (size_t i = 0; i < p3::kKeptCount; ++i) p[p3::kKeptByte1 + i] = f.keptBytes[i];
  return p;
}

std::string DisplayBytesFromText(std::string_view text) {
  return Latin1FromUtf8(text);
}

Payload EncodeDisplayText(const std::string& displayBytes) {
  std::string t = displayBytes;
  while (t.size() < text::kPadTo) t.push_back(static_cast<char>(text::kPad));
  Payload p;
  p.fill(text::kPad);
  // Only the first kVisibleChars bytes are copied, and the rest of the payload keeps kPad from the
  // fill.
  std::copy_n(t.begin(), text::kVisibleChars, p.begin());
  return p;
}

std::array<uint8_t, kWriteRequestSize> WriteFrame(uint8_t packet, const Payload& payload) {
  // Zeroed first, so any frame byte not set below goes out as 0.
  std::array<uint8_t, kWriteRequestSize> frame{};
  frame[0] = kFrameStart;
  frame[kFrameBytePacket] = packet;
  frame[kFrameByteKind] = kKindWrite;
  std::copy(payload.begin(), payload.end(), frame.begin() + kPayloadOffset);
  frame[kFrameByteEnd] = kFrameEnd;
  return frame;
}

PacketCatalogue::PacketCatalogue(StoredPackets& stored, Sensors& sensors, Dialogs& dialogs,
                                 SendFrame send)
    : stored_(stored), sensors_(sensors), dialogs_(dialogs), send_(std::move(send)) {}

bool PacketCatalogue::OnReply(uint8_t packet, std::span<const uint8_t> payload) {
  // An unknown packet number returns false without touching any record.
  switch (packet) {
    case kPacketLiveStatus:
      return OnLiveStatusReply(payload);
    case kPacketUnitConfig:
      return OnUnitConfigReply(payload);
    case kPacketFanSettings:
      return OnFanSettingsReply(payload);
    case kPacketLine1:
      return OnDisplayLine1Reply(payload);
    case kPacketLine2:
      return OnDisplayLine2Reply(payload);
    default:
      return false;
  }
}

bool PacketCatalogue::OnLiveStatusReply(std::span<const uint8_t> payload) {
  return Guarded(dialogs_, [&] { DecodeLiveStatus(payload, stored_.liveStatus, sensors_); });
}

namespace {

// Until the unit's first answer a field holds its start value unless the program set it; those
// the program set survive that answer, as a write that waited for it must carry them.
template <typename Record, typename... Fields>
void KeepProgramValues(const Record& ours, Record& read, Fields... fields) {
  // A default-built record supplies the start values. A field of ours that differs from it was set
  // by the program and replaces the unit's byte; a field left at its start value takes the unit's
  // value.
  const Record start{};
  auto keep = [&](auto field) {
    // Pointer-to-member access lets one lambda serve every listed field.
    if (ours.*field != start.*field) read.*field = ours.*field;
  };
  (keep(fields), ...);
}

}  // namespace

bool PacketCatalogue::OnUnitConfigReply(std::span<const uint8_t> payload) {
  return Guarded(dialogs_, [&] {
    // Copied before decoding, because the decode overwrites this same record.
    const UnitConfig ours = stored_.unitConfig;
    DecodeUnitConfig(payload, stored_.unitConfig);
    // The hours are the unit's: the program only counts on from them.
    if (unitConfigWaiting_)
      KeepProgramValues(ours, stored_.unitConfig, &UnitConfig::temperatureUnit);
    // The flag is set after every reply, so later writes go out at once. The waiting flag stays
    // set until SendWaitingWrites clears it.
    stored_.unitConfigRead = true;
  });
}

bool PacketCatalogue::OnFanSettingsReply(std::span<const uint8_t> payload) {
  return Guarded(dialogs_, [&] {
    const FanSettings ours = stored_.fanSettings;
    DecodeFanSettings(payload, stored_.fanSettings);
    // The kept values and bytes always come from the reply; only these six fields may keep the
    // program's value.
    if (fanSettingsWaiting_)
      KeepProgramValues(ours, stored_.fanSettings, &FanSettings::maximumFanSpeed,
                        &FanSettings::frontMinimum, &FanSettings::frontMaximum,
                        &FanSettings::bootTemperature, &FanSettings::rearMinimum,
                        &FanSettings::rearMaximum);
    stored_.fanSettingsRead = true;
  });
}

bool PacketCatalogue::OnDisplayLine1Reply(std::span<const uint8_t> payload) {
  return Guarded(dialogs_,
                 [&] { std::copy(payload.begin(), payload.end(), stored_.Line1Echo.begin()); });
}

bool PacketCatalogue::OnDisplayLine2Reply(std::span<const uint8_t> payload) {
  return Guarded(dialogs_,
                 [&] { std::copy(payload.begin(), payload.end(), stored_.Line2Echo.begin()); });
}

void PacketCatalogue::Send(uint8_t packet, const Payload& payload) {
  // With no sender set the write is dropped silently.
  if (!send_) return;
  const auto frame = WriteFrame(packet, payload);
  // The frame is a local array, so send_ must copy whatever it keeps beyond this call.
  send_(frame.data());
}

void PacketCatalogue::WriteUnitConfig() {
  Guarded(dialogs_, [&] {
    // Read is what counts, not the hours: a new unit that reports 0 hours must learn the unit
    // letter all the same.
    if (!stored_.unitConfigRead) {
      // Marks the write as pending instead of sending a record that still holds start values.
      unitConfigWaiting_ = true;
      return;
    }
    Send(kPacketUnitConfig, EncodeUnitConfig(stored_.unitConfig));
  });
}

void PacketCatalogue::WriteFanSettings() {
  Guarded(dialogs_, [&] {
    if (!stored_.fanSettingsRead) {
      fanSettingsWaiting_ = true;
      return;
    }
    Send(kPacketFanSettings, EncodeFanSettings(stored_.fanSettings));
  });
}

void PacketCatalogue::SendWaitingWrites() {
  if (unitConfigWaiting_ && stored_.unitConfigRead) {
    // The flag is cleared before the call, so WriteUnitConfig, which now sees the record read,
    // sends instead of marking the write pending again.
    unitConfigWaiting_ = false;
    WriteUnitConfig();
  }
  if (fanSettingsWaiting_ && stored_.fanSettingsRead) {
    fanSettingsWaiting_ = false;
    WriteFanSettings();
  }
}

void PacketCatalogue::WriteLine1(const std::string& text) {
  Guarded(dialogs_, [&] { Send(kPacketLine1, EncodeDisplayText(DisplayBytesFromText(text))); });
}

void PacketCatalogue::WriteLine2(const std::string& displayBytes) {
  Guarded(dialogs_, [&] { Send(kPacketLine2, EncodeDisplayText(displayBytes)); });
}

}  // namespace glacien::unitpanel
