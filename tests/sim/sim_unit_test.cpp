/*
 * Drives `SimUnit` with raw frames and checks its replies and state. A read request is the three
 * bytes 0x01, packet, 0x04. A write request is 28 bytes with a 24-byte payload at bytes 3 to 26.
 * `Temp` pulls sensor values out of a reply at fixed offsets. Scenario commands and injected
 * faults change what the next exchanges return.
 */
#include "sim/sim_unit.h"

#include <gtest/gtest.h>

#include <limits>

#include "common/bytes.h"

namespace glacien::sim {
namespace {

std::vector<uint8_t> Read(uint8_t packet) {
  return {0x01, packet, 0x04};
}

std::vector<uint8_t> Write(uint8_t packet, std::vector<uint8_t> payload) {
  // A shorter payload is padded with zeros to 24 bytes, and a longer one is cut.
  payload.resize(24, 0);
  std::vector<uint8_t> frame(28, 0);
  frame[0] = 0x01;
  frame[1] = packet;
  frame[2] = 0x02;
  std::copy(payload.begin(), payload.end(), frame.begin() + 3);
  frame[27] = 0x04;
  return frame;
}

int16_t Temp(const std::vector<uint8_t>& reply, int sensor) {
  // Sensor n is a little-endian signed 16-bit value at payload byte 3 + 2(n-1). Sensor 1 is at
  // reply byte 6 and sensor 3 at byte 10.
  return ReadS16Le(reply, 3 + 3 + 2 * (sensor - 1));
}

TEST(SimUnit, PowersUpThroughBootDelayToNormalAndCoolsTheEvaporator) {
  SimUnit unit;
  unit.SetTemperature(1, 250);
  // Fixing 25.0 degrees and then releasing it leaves the model to move on from that value.
  unit.ReleaseTemperature(1);  // from room temperature
  // Times are absolute: the status is 0 at 0.5 s, 2 at 4 s and 1 at 9 s.
  unit.Advance(Millis(500));
  EXPECT_EQ(unit.status(), 0);
  unit.Advance(Millis(4000));
  EXPECT_EQ(unit.status(), 2);
  unit.Advance(Millis(9000));
  EXPECT_EQ(unit.status(), 1);
  const auto start = unit.Exchange(Read(1)).reply;
  unit.Advance(Millis(600000));
  const auto later = unit.Exchange(Read(1)).reply;
  EXPECT_LT(Temp(later, 1), Temp(start, 1));
  // After ten minutes sensor 1 lies within one degree of -33.0 degrees.
  EXPECT_NEAR(Temp(later, 1), -330, 10);  // close to the boot temperature after ten minutes
  EXPECT_EQ(Temp(later, 3), SimUnit::kAbsentTenths);
  // Reply byte 16 is payload byte 13 of packet 1.
  EXPECT_EQ(ReadU16Le(later, 3 + 13), 1400);  // front fan at packet 3's maximum while cooling
}

TEST(SimUnit, StoresWritesAndRepliesWithTheCurrentPayload) {
  SimUnit unit;
  std::vector<uint8_t> fans(24, 0);
  WriteU16Le(fans, 16, 900);
  // Payload bytes 6 and 7 of packet 3 hold the boot temperature in tenths, read back as -250.
  WriteU16Le(fans, 6, -250);
  fans[20] = 0x77;
  const auto reply = unit.Exchange(Write(3, fans)).reply;
  ASSERT_EQ(reply.size(), 28u);
  // The reply echoes the stored payload in the layout it was written.
  EXPECT_EQ(std::vector<uint8_t>(reply.begin() + 3, reply.begin() + 27), fans);  // write layout
  EXPECT_EQ(unit.bootTemperatureTenths(), -250);

  const auto line = Write(6, {'H', 'e', 'l', 'l', 'o'});
  unit.Exchange(line);
  EXPECT_EQ(unit.displayLine1().substr(0, 5), "Hello");

  // Packet 0x85 is answered with the bare three request bytes and counted as a shutdown notice.
  EXPECT_EQ(unit.Exchange(Read(0x85)).reply, (std::vector<uint8_t>{0x01, 0x85, 0x04}));
  EXPECT_EQ(unit.shutdownNotices(), 1);
}

TEST(SimUnit, ScenarioFixesValuesAndFaultsApplyToTheNextRequests) {
  std::vector<ScenarioCommand> script(3);
  script[0].at = Millis(1000);
  script[0].kind = ScenarioCommand::Kind::kTemp;
  script[0].sensor = 2;
  script[0].tenths = -5;
  script[1].at = Millis(1000);
  script[1].kind = ScenarioCommand::Kind::kFault;
  script[1].fault = FaultKind::kShort;
  script[1].value = 1;
  script[2].at = Millis(2000);
  script[2].kind = ScenarioCommand::Kind::kFault;
  script[2].fault = FaultKind::kAck3;
  script[2].value = 1;
  SimUnit unit(script);
  // Both 1 s commands have fired, so only the 2 s fault is still pending.
  unit.Advance(Millis(1500));
  EXPECT_EQ(unit.NextScenarioTime(), Millis(2000));
  // The short fault cuts one reply to 27 bytes. The next read is whole and shows sensor 2 at -0.5
  // degrees.
  EXPECT_EQ(unit.Exchange(Read(1)).reply.size(), 27u);
  const auto full = unit.Exchange(Read(1)).reply;
  EXPECT_EQ(Temp(full, 2), -5);
  unit.Advance(Millis(2000));
  // The ack3 fault answers with just the three request bytes.
  EXPECT_EQ(unit.Exchange(Read(2)).reply, (std::vector<uint8_t>{0x01, 0x02, 0x04}));
  EXPECT_FALSE(unit.NextScenarioTime().has_value());
}

// A count is kept as a count: a million faults cost no more than one, and the largest counts
// neither wrap nor fill the memory.
TEST(SimUnit, FaultsComeInTheirCountsAndOrder) {
  SimUnit unit;
  unit.Advance(Millis(10000));
  // Faults are served in the order injected and their counts add. Two rejects come first, then two
  // ack3 replies. The zero-count short fault adds nothing, so the fifth read is whole.
  unit.InjectFault(FaultKind::kReject, 2);
  unit.InjectFault(FaultKind::kAck3, 1);
  unit.InjectFault(FaultKind::kAck3, 1);
  unit.InjectFault(FaultKind::kShort, 0);
  using Kind = SimOutcome::Kind;
  EXPECT_EQ(unit.Exchange(Read(1)).kind, Kind::kReject);
  EXPECT_EQ(unit.Exchange(Read(1)).kind, Kind::kReject);
  EXPECT_EQ(unit.Exchange(Read(1)).reply.size(), 3u);
  EXPECT_EQ(unit.Exchange(Read(1)).reply.size(), 3u);
  EXPECT_EQ(unit.Exchange(Read(1)).reply.size(), 28u);

  for (int i = 0; i < 1000; ++i) unit.InjectFault(FaultKind::kNoReply, 1000000);
  unit.InjectFault(FaultKind::kNoReply, std::numeric_limits<int>::max());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(unit.Exchange(Read(1)).kind, Kind::kNoReply);
  unit.Unplug();
  // Unplugging and plugging again clears the pending no-reply faults.
  unit.Plug();  // a fresh power-up forgets the faults
  EXPECT_EQ(unit.Exchange(Read(1)).kind, Kind::kReply);
}

TEST(SimUnit, CountsOperationHours) {
  SimUnit unit;
  // The unit starts at 1234 hours, and one simulated hour adds one.
  EXPECT_EQ(unit.hours(), 1234);
  unit.Advance(Millis(3600 * 1000));
  EXPECT_EQ(unit.hours(), 1235);
}

}  // namespace
}  // namespace glacien::sim
