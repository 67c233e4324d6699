/*
 * Drives the packet exchange against the simulated unit, with the catalogue decoding replies into
 * the stored values. The fixture wires the catalogue to send its frames through the exchange, and
 * the exchange to hand each reply back to the catalogue. After an accepted reply, the fixture
 * counts live passes, records the hours shown and sends any writes that waited. The tests cover
 * how long a request is, the start-up reads, link failures and unplugging, and writes that wait
 * for a read. They also cover one transfer at a time on a held worker, and dispatch by the reply's
 * own packet number.
 */
#include "unitpanel/core/packet_exchange.h"

#include <gtest/gtest.h>

#include <deque>
#include <utility>

#include "common/bytes.h"
#include "common/manual_clock.h"
#include "common/worker.h"
#include "sim/sim_backend.h"
#include "sim/sim_unit.h"
#include "support/recording_dialogs.h"
#include "unitpanel/core/packet_catalogue.h"

namespace glacien::unitpanel {
namespace {

using glacien::testing::RecordingDialogs;

// The exchange against the simulated unit, connected, with a recording of what arrived.
struct ExchangeFixture : ::testing::Test {
  ManualClock clock;
  RecordingDialogs dialogs;
  sim::SimUnit unit;
  // The clock is passed twice: the simulated backend takes the same clock for both of its time
  // roles.
  sim::SimBackend backend{unit, clock, clock};
  usb::UsbLink link{backend, clock, dialogs, usb::UsbLink::Flavor::kControlCentre};
  StoredPackets stored;
  Sensors sensors;
  StatusMessages messages;
  // The lambda reaches `exchange`, which is built after the catalogue. It is only called later,
  // once both exist.
  PacketCatalogue catalogue{stored, sensors, dialogs,
                            [this](const uint8_t* frame) { exchange.ExchangePacket(frame); }};
  // What the control centre does with a stored reply, counted.
  PacketExchange exchange{link,
                          [this](uint8_t packet, auto payload) {
                            // A reply the catalogue does not take is neither counted nor followed
                            // by waiting writes.
                            if (!catalogue.OnReply(packet, payload)) return;
                            if (packet == layout::kPacketLiveStatus) ++livePasses;
                            if (packet == layout::kPacketUnitConfig)
                              hoursShown.push_back(stored.unitConfig.operationHours);
                            // A write that waited for its packet's read goes out right after that
                            // read's reply is stored.
                            catalogue.SendWaitingWrites();
                          },
                          messages, dialogs};
  int livePasses = 0;
  std::vector<int32_t> hoursShown;
  std::string line2 = "line two";

  void SetUp() override {
    // The exchange sends nothing until UsbReady is set, so SetUp sets it by hand after connecting.
    ASSERT_TRUE(link.UsbConnect());
    exchange.UsbReady = true;
    // Ten simulated seconds bring the unit past power-up, so polls see status Normal.
    unit.Advance(Millis(10000));  // past power-up: status Normal
  }
  // One poll as the control centre makes it: write 7, then read 1.
  void Poll() {
    catalogue.WriteLine2(line2);
    exchange.SendReadRequest(layout::kPacketLiveStatus);
  }
};

TEST_F(ExchangeFixture, NothingIsSentBeforeTheLinkIsReady) {
  // Without UsbReady, the poll neither reaches the unit nor queues a status message or dialog.
  exchange.UsbReady = false;
  Poll();
  EXPECT_TRUE(unit.requests().empty());
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(dialogs.messages.empty());
}

// The length is taken from the leading bytes: 0x01 with 0x04 in byte 2 is a 3-byte read, even
// though byte 27 also holds 0x04.
TEST_F(ExchangeFixture, ChoosesTheRequestLengthFromItsBytes) {
  std::array<uint8_t, 30> request{};
  request.fill(0x55);  // leftovers of an earlier write, byte 27 included
  request[0] = 0x01;
  request[1] = 0x01;
  request[2] = 0x04;
  request[27] = 0x04;
  exchange.ExchangePacket(request.data());
  ASSERT_EQ(unit.requests().size(), 1u);
  EXPECT_EQ(unit.requests()[0], (std::vector<uint8_t>{0x01, 0x01, 0x04}));

  // With 0x02 in byte 2, the full 28-byte frame goes out.
  request[2] = 0x02;
  exchange.ExchangePacket(request.data());
  EXPECT_EQ(unit.requests()[1].size(), 28u);

  // Neither form raises a size dialog, and 4 bytes are still sent.
  request[0] = 0x00;
  exchange.ExchangePacket(request.data());
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Error in size : 4"});
  EXPECT_EQ(unit.requests()[2].size(), 4u);
}

TEST_F(ExchangeFixture, StartUpReadsFillTheStoredValues) {
  // Four reads go out at start: the second is packet 2 and the fourth is packet 6. Their replies
  // fill the stored values with the simulated unit's own, such as 1234 hours and the 'W' character
  // set.
  exchange.ReadInitialPackets(clock);
  ASSERT_EQ(unit.requests().size(), 4u);
  EXPECT_EQ(unit.requests()[1], (std::vector<uint8_t>{0x01, 0x02, 0x04}));
  EXPECT_EQ(unit.requests()[3], (std::vector<uint8_t>{0x01, 0x06, 0x04}));
  EXPECT_EQ(stored.liveStatus.statusCode, 1);
  EXPECT_EQ(stored.unitConfig.operationHours, 1234);
  EXPECT_EQ(hoursShown, std::vector<int32_t>{1234});
  EXPECT_EQ(stored.unitConfig.characterSet, 'W');
  EXPECT_EQ(stored.fanSettings.bootTemperature, -330);
  EXPECT_EQ(stored.fanSettings.keptValues[3], 44);
  EXPECT_EQ(stored.Line1Echo[0], ' ');
}

TEST_F(ExchangeFixture, LinkFailuresQueueOneMessageResetBothPipesAndKeepTheValues) {
  Poll();
  ASSERT_EQ(livePasses, 1);
  // Every fault below must leave this reading and the live-pass count as they were.
  const int temperature = sensors[0].temperature;
  const struct {
    sim::FaultKind fault;
    bool lost;
  } cases[] = {
      {sim::FaultKind::kNoReply, true},      {sim::FaultKind::kReject, true},
      {sim::FaultKind::kShort, true},  // 27 bytes arrived, still a lost connection
      {sim::FaultKind::kAck3, false},  // a plain acknowledgement: nothing parsed, nothing said
      {sim::FaultKind::kWrongPacket, false},  // a reply for packet 5 is ignored
  };
  for (const auto& c : cases) {
    messages.clear();
    const size_t resetsBefore = backend.resetPipes().size();
    // If a reply were parsed, 500 tenths would change sensor 1, so an unchanged reading proves
    // nothing was parsed.
    unit.SetTemperature(1, 500);
    unit.InjectFault(c.fault, 1);
    exchange.SendReadRequest(layout::kPacketLiveStatus);
    EXPECT_EQ(livePasses, 1);
    EXPECT_EQ(sensors[0].temperature, temperature);
    if (c.lost) {
      // A lost connection queues exactly one message and resets the OUT pipe 0x02, then the IN
      // pipe 0x81.
      EXPECT_EQ(messages, StatusMessages{kUsbConnectionLost});
      EXPECT_EQ(std::vector<uint8_t>(backend.resetPipes().begin() + resetsBefore,
                                     backend.resetPipes().end()),
                (std::vector<uint8_t>{0x02, 0x81}));
    } else {
      EXPECT_TRUE(messages.empty());
      EXPECT_EQ(backend.resetPipes().size(), resetsBefore);
    }
    unit.ReleaseTemperature(1);
  }
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ExchangeFixture, UnplugDuringPollingQueuesTwoMessagesPerPollAndReplugResumes) {
  Poll();
  const int temperature = sensors[1].temperature;
  unit.Unplug();
  backend.Sync();
  Poll();
  Poll();
  // While unplugged, the write and the read of each poll each queue a message: two polls give
  // four.
  EXPECT_EQ(messages.size(), 4u);
  EXPECT_EQ(sensors[1].temperature, temperature);
  EXPECT_EQ(livePasses, 1);
  unit.Plug();
  backend.Sync();
  clock.AdvanceBy(Millis(1000));
  messages.clear();
  Poll();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(livePasses, 2);
  EXPECT_EQ(unit.displayLine2(), "line two        ");
}

TEST_F(ExchangeFixture, FanSettingsSurviveTheUnitsAnswerToOurOwnWrite) {
  exchange.ReadInitialPackets(clock);
  stored.fanSettings.frontMinimum = 1100;
  stored.fanSettings.frontMaximum = 1400;
  stored.fanSettings.rearMinimum = 800;
  stored.fanSettings.rearMaximum = 2000;
  // The unit answers a fan-settings write with the packet itself. The answer must not replace the
  // rear values just set.
  catalogue.WriteFanSettings();
  EXPECT_EQ(stored.fanSettings.rearMinimum, 800);
  EXPECT_EQ(stored.fanSettings.rearMaximum, 2000);
  const auto first = unit.requests().back();
  catalogue.WriteFanSettings();
  // A second write sends the very same bytes, so the first answer changed nothing that goes out.
  EXPECT_EQ(unit.requests().back(), first);
  EXPECT_EQ(ReadU16Le(unit.packet3(), 16), 800);
  // Byte 20 is one of the unit's kept bytes, returned as read.
  EXPECT_EQ(unit.packet3()[20], 5);  // the unit's kept bytes travelled back untouched
}

// Packets 2 and 3 carry what only the unit knows (operation hours, kept values): a write of one
// never read waits for the read, then carries the program's values with the unit's bytes.
TEST_F(ExchangeFixture, WritesOfAPacketNeverReadWaitForItsRead) {
  stored.unitConfig.temperatureUnit = 'F';
  FanSettings& fans = stored.fanSettings;
  fans.maximumFanSpeed = 2100;
  fans.frontMinimum = fans.frontMaximum = 750;
  fans.rearMinimum = fans.rearMaximum = 1800;
  // Nothing is read yet, so these writes wait. The two fan-settings writes become one.
  catalogue.WriteUnitConfig();
  catalogue.WriteFanSettings();
  catalogue.WriteFanSettings();
  EXPECT_TRUE(unit.requests().empty());

  exchange.SendReadRequest(layout::kPacketFanSettings);
  // The reply to the read releases the waiting write. Fields the program set come from the
  // program, and boot temperature and kept bytes come from the unit's reply.
  ASSERT_EQ(unit.requests().size(), 2u);  // the read, then the write that waited for it
  EXPECT_EQ(ReadU16Le(unit.packet3(), 2), 750);
  EXPECT_EQ(ReadU16Le(unit.packet3(), 16), 1800);
  EXPECT_EQ(ReadS16Le(unit.packet3(), 6), -330);  // the unit's: the program set none
  EXPECT_EQ(ReadU16Le(unit.packet3(), 8), 11);
  EXPECT_EQ(unit.packet3()[20], 5);

  exchange.SendReadRequest(layout::kPacketUnitConfig);
  ASSERT_EQ(unit.requests().size(), 4u);
  EXPECT_EQ(unit.unitLetter(), 'F');
  EXPECT_EQ(unit.hours(), 1234);
  EXPECT_EQ(unit.charset(), 'W');
  EXPECT_EQ(unit.packet2()[2], 2);
  // The answer to the packet 2 write is also a packet 2 reply, so the hours are shown twice.
  EXPECT_EQ(hoursShown, (std::vector<int32_t>{1234, 1234}));  // the answer to the write too

  // Written once: later replies send nothing more.
  exchange.ReadInitialPackets(clock);
  // The four start-up reads add exactly four requests, so no waiting write is sent again.
  EXPECT_EQ(unit.requests().size(), 8u);
}

// Holds each transfer until the test lets it run.
struct HeldWorker final : Worker {
  struct Step {
    std::function<void()> work, done;
  };
  // Only queues the step; nothing runs until WaitIdle or Finish.
  void Run(std::function<void()> work, std::function<void()> done) override {
    steps.push_back({std::move(work), std::move(done)});
  }
  void WaitIdle() override {
    // Each held transfer runs now and its work is cleared, so a later Finish only runs its reply
    // handling.
    for (Step& s : steps) std::exchange(s.work, nullptr)();
  }
  // The oldest transfer and its reply's handling.
  void Finish() {
    // Runs the oldest step's transfer, unless WaitIdle already did, then its completion.
    Step s = std::move(steps.front());
    steps.pop_front();
    if (s.work) s.work();
    s.done();
  }
  std::deque<Step> steps;
};

TEST_F(ExchangeFixture, WhileATransferRunsTheLiveReadGoesFirstAndNothingPilesUp) {
  HeldWorker worker;
  exchange.SetWorker(&worker);
  auto packets = [&] {
    std::vector<std::pair<size_t, int>> out;
    for (const auto& r : unit.requests()) out.emplace_back(r.size(), r[1]);
    unit.ClearRequests();
    return out;
  };
  // This write takes the worker; everything after it waits behind it.
  catalogue.WriteLine1("one");
  line2 = "old";
  Poll();
  exchange.SendReadRequest(layout::kPacketUnitConfig);
  line2 = "new";
  catalogue.WriteLine2(line2);
  exchange.SendReadRequest(layout::kPacketLiveStatus);
  exchange.SendReadRequest(layout::kPacketUnitConfig);
  ASSERT_EQ(worker.steps.size(), 1u);  // one transfer at a time
  while (!worker.steps.empty()) worker.Finish();
  EXPECT_EQ(packets(), (std::vector<std::pair<size_t, int>>{{28, 6}, {3, 1}, {28, 7}, {3, 2}}));
  EXPECT_EQ(unit.displayLine2(), "new             ");
  // Only one live read was made, so only one live pass.
  EXPECT_EQ(livePasses, 1);

  // The close takes the transfers back: what waits goes out first, in order.
  catalogue.WriteLine1("two");
  Poll();
  exchange.SetWorker(nullptr);
  catalogue.WriteLine1("bye");
  EXPECT_EQ(packets(), (std::vector<std::pair<size_t, int>>{{28, 6}, {3, 1}, {28, 7}, {28, 6}}));
  EXPECT_EQ(unit.displayLine1(), "bye             ");
  // The held step's work was already run, so only its completion runs, and it sends nothing.
  worker.Finish();  // the reply handled after the close starts nothing
  EXPECT_TRUE(packets().empty());
}

// A port that answers with prepared replies, for replies the simulated unit never sends.
class CannedBackend final : public usb::UsbBackend {
 public:
  usb::UsbStatus Init(const usb::DeviceMatch&, usb::UsbEventSink& sink) override {
    // Reports one device as attached as soon as it starts, so UsbConnect finds it.
    sink.OnAttach(1, {0x11DC, 0x0067, 0});
    return usb::kStatusSuccess;
  }
  void Uninit() override {}
  usb::UsbStatus SetInterface(usb::DeviceHandle, uint32_t, uint32_t) override { return 0; }
  // OUT pipes (bit 0x80 clear) report the whole buffer sent. IN pipes take the next prepared reply
  // in order.
  usb::UsbStatus Transfer(usb::DeviceHandle, uint8_t pipe, std::span<uint8_t> b, uint32_t& n,
                          uint32_t) override {
    n = static_cast<uint32_t>(b.size());
    if ((pipe & 0x80) == 0) return 0;
    const auto reply = replies.front();
    replies.erase(replies.begin());
    std::copy(reply.begin(), reply.end(), b.begin());
    n = static_cast<uint32_t>(reply.size());
    return 0;
  }
  usb::UsbStatus ResetPipe(usb::DeviceHandle, uint8_t) override { return 0; }
  std::vector<std::vector<uint8_t>> replies;
};

TEST(PacketExchangeDispatch, FollowsTheRepliesPacketNumberAndNeverSeesOldReplyBytes) {
  ManualClock clock;
  RecordingDialogs dialogs;
  CannedBackend backend;
  usb::UsbLink link(backend, clock, dialogs, usb::UsbLink::Flavor::kControlCentre);
  StoredPackets stored;
  Sensors sensors;
  StatusMessages messages;
  // The catalogue is built before the exchange, so its sender reaches the exchange through this
  // pointer, set once the exchange exists.
  PacketExchange* carrier = nullptr;
  PacketCatalogue catalogue(stored, sensors, dialogs,
                            [&](const uint8_t* frame) { carrier->ExchangePacket(frame); });
  PacketExchange exchange(
      link, [&](uint8_t packet, auto payload) { catalogue.OnReply(packet, payload); }, messages,
      dialogs);
  carrier = &exchange;
  ASSERT_TRUE(link.UsbConnect());
  exchange.UsbReady = true;

  std::vector<uint8_t> packet2(28, 0);
  packet2[0] = 1;
  packet2[1] = 2;
  packet2[2] = 2;
  // Operation hours sit at payload byte 17, which is frame byte 20.
  packet2[3 + 17] = 100;
  std::vector<uint8_t> packet1(28, 0x11);
  packet1[0] = 1;
  packet1[1] = 1;
  packet1[2] = 2;
  backend.replies = {packet2, packet1, {0x01, 0x01, 0x02}};
  // The reply is dispatched by the packet number it carries, 2, so the hours are stored even
  // though packet 1 was asked for.
  exchange.SendReadRequest(1);  // answered with packet 2
  EXPECT_EQ(stored.unitConfig.operationHours, 100);
  exchange.SendReadRequest(1);
  // Bytes 0x11 0x11 are 4369 tenths, giving 436.
  EXPECT_EQ(sensors[0].temperature, 0x1111 / 10);
  // This reply has only three bytes but claims a payload. The sensor reads 0, not 436, so none of
  // the previous reply's bytes are seen.
  exchange.SendReadRequest(1);  // three bytes that claim a payload
  EXPECT_EQ(sensors[0].temperature, 0);
  EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace glacien::unitpanel
