/*
 * Checks the unit's payload codecs. It covers decoding temperatures, status and fan speeds from
 * the live status, round trips of unit config and fan settings, padding and Latin-1 conversion of
 * display text, and the frame around a write.
 */
#include "unitpanel/core/packet_catalogue.h"

#include <gtest/gtest.h>

#include "common/bytes.h"

namespace glacien::unitpanel {
namespace {

// Every byte not listed stays zero, so each case sets only the bytes under test.
Payload PayloadWith(std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
  Payload p{};
  for (auto [at, value] : bytes) p[at] = value;
  return p;
}

// Each value is little-endian signed tenths, divided by ten. For example {0x06, 0xFF} is 0xFF06 =
// -250 tenths, giving -25, and {0xFB, 0xFF} is -5 tenths, giving 0 rather than -1.
TEST(PacketCatalogue, DecodesTemperaturesInTenthsTruncatingTowardZero) {
  const struct {
    uint8_t lo, hi;
    int32_t celsius;
  } cases[] = {
      {0x06, 0xFF, -25},   // -250
      {0xFB, 0xFF, 0},     // -5
      {0xFF, 0x00, 25},    // 255
      {0x22, 0xFC, -99},   // -990: an absent sensor
      {0x18, 0xFC, -100},  // -1000
      {0x00, 0x80, -3276},
  };
  for (const auto& c : cases) {
    LiveStatus live;
    Sensors sensors;
    for (int sensor = 0; sensor < kSensorCount; ++sensor) {
      // Sensor 1 is at payload bytes 3 and 4, sensor 2 at 5 and 6, and so on.
      const size_t at = 3 + 2 * sensor;
      DecodeLiveStatus(PayloadWith({{at, c.lo}, {at + 1, c.hi}}), live, sensors);
      EXPECT_EQ(sensors[sensor].temperature, c.celsius) << "sensor " << sensor + 1;
    }
  }
}

TEST(PacketCatalogue, DecodesStatusAndFanSpeeds) {
  LiveStatus live;
  Sensors sensors;
  // Byte 2 is the status. Bytes 13 and 14 give the front fan, 0x2710 = 10000, and bytes 15 and 16
  // give the rear fan, 0x044C = 1100.
  DecodeLiveStatus(PayloadWith({{2, 84}, {13, 0x10}, {14, 0x27}, {15, 0x4C}, {16, 0x04}}), live,
                   sensors);
  EXPECT_EQ(live.statusCode, 84);
  EXPECT_EQ(live.frontFanSpeed, 10000);
  EXPECT_EQ(live.rearFanSpeed, 1100);
}

TEST(PacketCatalogue, UnitConfigKeepsEveryByteButAlwaysSendsTwoInByteTwo) {
  Payload reply;
  // Distinct values in every byte show any byte that is moved or dropped on the way through.
  for (size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<uint8_t>(0xA0 + i);
  reply[2] = 7;
  UnitConfig config;
  DecodeUnitConfig(reply, config);
  // The reply says 7 in byte 2, yet the decoded config holds 2.
  EXPECT_EQ(config.byte2, 2);
  // Operation hours are read little-endian from bytes 17 and 18.
  EXPECT_EQ(config.operationHours, 0xA0 + 17 + ((0xA0 + 18) << 8));
  Payload expected = reply;
  expected[2] = 2;
  EXPECT_EQ(EncodeUnitConfig(config), expected);
}

TEST(PacketCatalogue, FanSettingsReplyIsReadInTheLayoutOfTheWrite) {
  Payload reply;
  // Distinct bytes again, so a field read from the wrong offset shows.
  for (size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<uint8_t>(i * 7 + 1);
  FanSettings fans;
  DecodeFanSettings(reply, fans);
  EXPECT_EQ(fans.frontMinimum, ReadU16Le(reply, 2));
  EXPECT_EQ(fans.rearMinimum, ReadU16Le(reply, 16));  // not the front value
  EXPECT_EQ(fans.rearMaximum, ReadU16Le(reply, 18));
  EXPECT_EQ(fans.keptBytes[0], reply[20]);
  EXPECT_EQ(EncodeFanSettings(fans), reply);  // what came back goes out unchanged

  // Boot temperature is written back as a signed 16-bit value at offset 6.
  fans.bootTemperature = -330;
  EXPECT_EQ(ReadS16Le(EncodeFanSettings(fans), 6), -330);
}

TEST(PacketCatalogue, DisplayTextIsPaddedOrCutToSixteenThenEightSpaces) {
  const Payload shortText = EncodeDisplayText("abc");
  // The payload is 24 bytes: the text cut or padded to 16, then 8 spaces. So "abc" gets 21 spaces.
  EXPECT_EQ(std::string(shortText.begin(), shortText.end()), "abc" + std::string(21, ' '));
  const Payload longText = EncodeDisplayText("abcdefghijklmnopqrst");
  EXPECT_EQ(std::string(longText.begin(), longText.end()),
            "abcdefghijklmnop" + std::string(8, ' '));
  // A byte above 0x7F passed as a plain char goes through unchanged at its position.
  const std::string withDegree = std::string("CPU 45") + static_cast<char>(0xB2) + "C";
  const Payload degree = EncodeDisplayText(withDegree);
  EXPECT_EQ(degree[6], 0xB2);
}

// The unit has always been sent what the user typed as Latin-1 bytes; the program's texts are
// UTF-8 now, and the bytes on the wire must not change.
TEST(PacketCatalogue, DisplayTextGoesToTheUnitAsLatin1) {
  const struct {
    std::string text, bytes;
  } cases[] = {
      {"K\u00FChler 5\u00B0C \u20AC",
       "K\xFChler 5\xB0"
       "C ?"},
      {"\u00C0\u00FF plain", "\xC0\xFF plain"},
      {"\xB0 stray", "? stray"},    // not UTF-8: nothing to guess for the display
      {"\xE2\x82", "??"},           // a cut character
      {"\xF0\x9F\x98\x80!", "?!"},  // one character beyond the plane, one mark
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayBytesFromText(c.text), c.bytes) << c.text;
}

TEST(PacketCatalogue, WriteFrameWrapsThePayload) {
  // The frame is 0x01, the packet number, 0x02, the 24-byte payload from offset 3, and 0x04 at
  // offset 27: 28 bytes in all.
  const auto frame = WriteFrame(7, EncodeDisplayText(""));
  EXPECT_EQ(frame[0], 0x01);
  EXPECT_EQ(frame[1], 7);
  EXPECT_EQ(frame[2], 0x02);
  EXPECT_EQ(frame[3], ' ');
  EXPECT_EQ(frame[27], 0x04);
}

}  // namespace
}  // namespace glacien::unitpanel
