#pragma once

#include <cstddef>
#include <cstdint>

// The unit's frames and payload layouts: one place for every fixed byte and offset.
namespace glacien::unitpanel::layout {

// Frames
inline constexpr uint8_t kFrameStart = 0x01;
inline constexpr uint8_t kKindRead = 0x04;
inline constexpr uint8_t kKindWrite = 0x02;
inline constexpr uint8_t kKindData = 0x02;  // byte 2 of a reply that carries a payload
inline constexpr uint8_t kFrameEnd = 0x04;
inline constexpr size_t kReadRequestSize = 3;
inline constexpr size_t kWriteRequestSize = 28;
inline constexpr size_t kMalformedRequestSize = 4;
inline constexpr size_t kRequestBufferSize = 30;
// The two replies of a whole size: the three-byte acknowledgement (start, packet, end) and a frame
// that carries a payload.
inline constexpr size_t kAcknowledgementReplySize = 3;
inline constexpr size_t kDataReplySize = 28;
inline constexpr size_t kReplyBufferSize = 100;
inline constexpr size_t kReplyCapacity = 88;
inline constexpr size_t kPayloadOffset = 3;
inline constexpr size_t kPayloadSize = 24;
inline constexpr size_t kFrameByteKind = 2;
inline constexpr size_t kFrameBytePacket = 1;
inline constexpr size_t kFrameByteEnd = 27;
static_assert(kPayloadOffset + kPayloadSize + 1 == kWriteRequestSize);
static_assert(kPayloadOffset + kPayloadSize + 1 == kDataReplySize);

// Packet numbers
inline constexpr uint8_t kPacketLiveStatus = 1;
inline constexpr uint8_t kPacketUnitConfig = 2;
inline constexpr uint8_t kPacketFanSettings = 3;
inline constexpr uint8_t kPacketLine1 = 6;
inline constexpr uint8_t kPacketLine2 = 7;
inline constexpr uint8_t kPacketShutdownNotice = 0x85;

// Packet 1, live status (reply)
namespace p1 {
inline constexpr size_t kBootMarker = 1;  // the boot firmware answers with its marker here
inline constexpr uint8_t kBootFirmwareMarker = 0xBD;
inline constexpr size_t kStatusCode = 2;
inline constexpr size_t kSensor1 = 3;  // s16 tenths; sensor n at kSensor1 + 2 * (n - 1)
inline constexpr size_t kFrontFan = 13;
inline constexpr size_t kRearFan = 15;
}  // namespace p1

// Packet 2, unit configuration (both directions)
namespace p2 {
inline constexpr size_t kKept0 = 0;
inline constexpr size_t kTemperatureUnit = 1;
inline constexpr size_t kByte2 = 2;
inline constexpr uint8_t kByte2Value = 2;
inline constexpr size_t kCharacterSet = 3;
inline constexpr size_t kKept4 = 4;  // 10 bytes, 4..13
inline constexpr size_t kKept4Count = 10;
inline constexpr size_t kKept14 = 14;  // u16
inline constexpr size_t kKept16 = 16;
inline constexpr size_t kOperationHours = 17;  // u16
inline constexpr size_t kKept19 = 19;          // u16
inline constexpr size_t kKept21 = 21;
inline constexpr size_t kKept22 = 22;
inline constexpr size_t kKept23 = 23;
inline constexpr uint8_t kCelsius = 'C';
inline constexpr uint8_t kFahrenheit = 'F';
inline constexpr uint8_t kCharsetW = 'W';
inline constexpr uint8_t kCharsetE = 'E';
inline constexpr uint8_t kDegreeW = 0xB2;
inline constexpr uint8_t kDegreeE = 0xDF;
}  // namespace p2

// Packet 3, fan and boot settings. Replies use the layout of the write.
namespace p3 {
inline constexpr size_t kMaximumFanSpeed = 0;
inline constexpr size_t kFrontMinimum = 2;
inline constexpr size_t kFrontMaximum = 4;
inline constexpr size_t kBootTemperature = 6;  // s16 tenths
inline constexpr size_t kKeptValue1 = 8;       // four u16, 8..15
inline constexpr size_t kRearMinimum = 16;
inline constexpr size_t kRearMaximum = 18;
inline constexpr size_t kKeptByte1 = 20;  // four u8, 20..23
inline constexpr size_t kKeptCount = 4;
}  // namespace p3

// Packets 6 and 7, display line texts
namespace text {
inline constexpr size_t kVisibleChars = 16;
inline constexpr size_t kPadTo = 25;
inline constexpr uint8_t kPad = 0x20;
}  // namespace text

}  // namespace glacien::unitpanel::layout
