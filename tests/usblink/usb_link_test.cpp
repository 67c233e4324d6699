/*
 * Exercises UsbLink, which attaches to one USB unit and moves requests and replies over its pipes.
 * It runs against two kinds of port: a simulated unit driven by a manual clock, and hand-written
 * backends that script what the simulation never does. Each test connects before transferring,
 * since transfers need an attached device. Time passes only through ManualClock, so the attach
 * wait, slices and transfer time-out can be measured exactly. The tests cover following attach and
 * detach, the status and step of failed transfers, and slice-by-slice writes and reads a caller
 * may abandon. They also cover connect failure reports, driver install offers and the lines a
 * TracingBackend writes.
 */
#include "usblink/usb_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "common/manual_clock.h"
#include "sim/sim_backend.h"
#include "sim/sim_unit.h"
#include "support/recording_dialogs.h"
#include "usblink/usb_trace.h"

namespace glacien::usb {
namespace {

using glacien::testing::RecordingDialogs;

// Three-byte request that the simulated unit answers with a 28-byte reply, as the checks below
// expect.
const uint8_t kRead1[3] = {0x01, 0x01, 0x04};

// Members are built in declaration order and each uses the ones above it, so the clock and unit
// must come before the backend, and the backend before the link.
struct SimulatedLink : ::testing::Test {
  ManualClock clock;
  RecordingDialogs dialogs;
  sim::SimUnit unit;
  sim::SimBackend backend{unit, clock, clock};
  UsbLink link{backend, clock, dialogs, UsbLink::Flavor::kControlCentre};
};

TEST_F(SimulatedLink, ConnectsWellInsideTheAttachWait) {
  ASSERT_TRUE(link.UsbConnect());
  EXPECT_TRUE(link.deviceAttached());
  // The unit attaches before the one-second mark on the manual clock, far inside the attach wait.
  EXPECT_LT(clock.Now(), Millis(1000));
  uint8_t reply[88] = {};
  const TransferResult result = link.UsbTransact(kRead1, reply);
  EXPECT_TRUE(result.ok());
  // The reply buffer holds 88 bytes but the unit sends 28, so bytes counts what arrived, not the
  // buffer size.
  EXPECT_EQ(result.bytes, 28u);
  EXPECT_EQ(reply[0], 0x01);
  EXPECT_EQ(reply[1], 0x01);
}

TEST_F(SimulatedLink, FailsAfterThreeSecondsWithoutAUnitAndIgnoresALaterOne) {
  unit.Unplug();
  EXPECT_FALSE(link.UsbConnect());
  // A missing unit costs the whole attach wait and no more than 100 ms beyond it.
  EXPECT_GE(clock.Now(), kAttachWait);
  EXPECT_LT(clock.Now(), kAttachWait + Millis(100));
  EXPECT_EQ(link.ConnectProblem(), "No Glacien unit was found on USB.");
  // A unit plugged in after UsbConnect gave up stays unattached even 5 s later: the link does not
  // pick it up once connect has failed.
  unit.Plug();
  backend.Sync();
  clock.AdvanceBy(Millis(5000));
  EXPECT_FALSE(link.deviceAttached());
}

TEST_F(SimulatedLink, SilentUnitCostsOneTimeOutAndARejectedWriteLeavesTheReplyAlone) {
  ASSERT_TRUE(link.UsbConnect());
  uint8_t reply[88];
  // The 0xAA fill makes any write into reply visible.
  std::fill(std::begin(reply), std::end(reply), 0xAA);

  unit.InjectFault(sim::FaultKind::kNoReply, 1);
  const Millis before = clock.Now();
  const TransferResult silent = link.UsbTransact(kRead1, reply);
  EXPECT_EQ(silent.status, kStatusTimeout);
  EXPECT_EQ(silent.step, TransferResult::Step::kRead);
  // A silent unit fails at the read step and costs exactly one transfer time-out on the clock.
  EXPECT_EQ(clock.Now() - before, Millis(kTransferTimeoutMs));

  unit.InjectFault(sim::FaultKind::kReject, 1);
  const TransferResult rejected = link.UsbTransact(kRead1, reply);
  EXPECT_FALSE(rejected.ok());
  // A rejected write ends the transaction before any read, so reply keeps its 0xAA fill.
  EXPECT_EQ(rejected.step, TransferResult::Step::kWrite);
  EXPECT_EQ(reply[0], 0xAA);
}

TEST_F(SimulatedLink, FollowsUnplugAndReplugWithANewDevice) {
  ASSERT_TRUE(link.UsbConnect());
  uint8_t reply[88];
  unit.Unplug();
  backend.Sync();
  EXPECT_FALSE(link.deviceAttached());
  const TransferResult unplugged = link.UsbTransact(kRead1, reply);
  EXPECT_EQ(unplugged.status, kStatusDeviceNotFound);  // the write finds no unit
  EXPECT_EQ(unplugged.step, TransferResult::Step::kWrite);
  unit.Plug();
  backend.Sync();
  // After a replug, the attach only shows once the backend's attach delay has passed on the clock.
  clock.AdvanceBy(sim::SimBackend::kAttachDelay);
  EXPECT_TRUE(link.deviceAttached());
  // Transfers reach the new device without another UsbConnect.
  const TransferResult replugged = link.UsbTransact(kRead1, reply);
  EXPECT_TRUE(replugged.ok());
  EXPECT_EQ(replugged.bytes, 28u);
}

// A unit that takes a write packet by packet, slower than a slice, gets each byte once; one that
// takes nothing costs the time-out, or less when the caller gives up.
TEST_F(SimulatedLink, AWriteGoesOnWhereItsSliceStoppedAndAStuckOneCanBeAbandoned) {
  ASSERT_TRUE(link.UsbConnect());
  // Bytes numbered 0 to 199, so a resent or skipped byte would show in the delivered request.
  std::vector<uint8_t> request(200);
  for (size_t i = 0; i < request.size(); ++i) request[i] = static_cast<uint8_t>(i);
  // packetTime empty means the unit takes nothing. abandonAtAsk is the number of the give-up call
  // that returns true.
  const struct {
    const char* name;
    std::optional<Millis> packetTime;
    int abandonAtAsk;  // 0: never
    UsbStatus status;
    uint32_t bytes;
    Millis took;
    bool delivered;
  } cases[] = {
      {"at once", Millis(0), 0, kStatusSuccess, 200, Millis(0), true},
      // Four packets of 150 ms: one per slice, the last one completes the write.
      {"slow", Millis(150), 0, kStatusSuccess, 200, Millis(3 * kSliceMs + 150), true},
      {"stuck", std::nullopt, 0, kStatusTimeout, 0, Millis(kTransferTimeoutMs), false},
      {"stuck, abandoned", std::nullopt, 2, kStatusTimeout, 0, Millis(2 * kSliceMs), false},
  };
  // The link and unit are shared by all cases, so ClearRequests empties what the unit recorded
  // before each case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    unit.ClearRequests();
    unit.SetWritePacketTime(c.packetTime);
    int asked = 0;
    const Millis before = clock.Now();
    // The callback returns true when the count of asks reaches abandonAtAsk. With 0 it never does,
    // because asked is already 1 on the first call. With 2 the write stops after two slices,
    // giving 2 * kSliceMs.
    const TransferResult result = link.UsbSend(request, [&] { return ++asked == c.abandonAtAsk; });
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.bytes, c.bytes);
    EXPECT_EQ(clock.Now() - before, c.took);
    // Only a completed write shows up, as one recorded request; a stuck one leaves none.
    EXPECT_EQ(unit.requests().size(), c.delivered ? 1u : 0u);
    if (c.delivered) {
      EXPECT_EQ(unit.requests().front(), request);
    }
  }
}

// A port the test drives by hand, for what the simulated unit never does.
class ScriptedBackend final : public UsbBackend {
 public:
  // Keeps the match and the sink, so the test can call OnAttach and OnDetach itself, and returns
  // whatever status the test set.
  UsbStatus Init(const DeviceMatch& m, UsbEventSink& s) override {
    match = m;
    sink = &s;
    return initStatus;
  }
  void Uninit() override { ++uninits; }
  UsbStatus SetInterface(DeviceHandle, uint32_t, uint32_t) override { return setInterfaceStatus; }
  // Each transfer moves the whole buffer at once and notes which device handle it went to.
  UsbStatus Transfer(DeviceHandle d, uint8_t, std::span<uint8_t> b, uint32_t& n,
                     uint32_t) override {
    lastDevice = d;
    n = static_cast<uint32_t>(b.size());
    return kStatusSuccess;
  }
  UsbStatus ResetPipe(DeviceHandle, uint8_t) override { return kStatusSuccess; }
  std::string Diagnosis() const override { return diagnosis; }

  DeviceMatch match;
  UsbEventSink* sink = nullptr;
  UsbStatus initStatus = kStatusSuccess;
  UsbStatus setInterfaceStatus = kStatusSuccess;
  // Stays kNoDevice until the first transfer.
  DeviceHandle lastDevice = kNoDevice;
  int uninits = 0;
  std::string diagnosis;
};

TEST(UsbLinkAttach, ServesOneUnitOnInterfaceZeroOnly) {
  ManualClock clock;
  RecordingDialogs dialogs;
  ScriptedBackend backend;
  UsbLink link(backend, clock, dialogs, UsbLink::Flavor::kUpdater);
  // Posted on the manual clock so the events arrive while UsbConnect waits, after Init has stored
  // the sink; the sink is null before Init.
  clock.Post([&] {
    EXPECT_FALSE(backend.sink->OnAttach(7, {0x11DC, 0x0067, 1}));  // another interface
    EXPECT_TRUE(backend.sink->OnAttach(8, {0x11DC, 0x0067, 0}));
    EXPECT_FALSE(backend.sink->OnAttach(9, {0x11DC, 0x0067, 0}));  // a second unit
  });
  ASSERT_TRUE(link.UsbConnect());
  EXPECT_EQ(backend.match.vendorId, 0x11DC);
  EXPECT_EQ(backend.match.productId, 0x0067);
  const uint8_t block[74] = {};
  const TransferResult sent = link.UsbSend(block);
  EXPECT_TRUE(sent.ok());
  EXPECT_EQ(sent.bytes, 74u);
  // The send goes to handle 8, the only unit the link took.
  EXPECT_EQ(backend.lastDevice, 8u);
  // Detaching the held handle clears deviceAttached.
  backend.sink->OnDetach(8);
  EXPECT_FALSE(link.deviceAttached());
}

TEST(UsbLinkAttach, ReportsWhyNoUnitCouldBeTaken) {
  struct Case {
    UsbLink::Flavor flavor;
    UsbStatus initStatus;
    UsbStatus setInterfaceStatus;
    bool attach;
    std::string diagnosis;
    std::vector<std::string> boxes;
    std::string problemStart;
  };
  // A message box appears only in the first case, where Init fails under the control-centre
  // flavor; the updater flavor reports the same failure without one. The last case shows that a
  // backend diagnosis becomes the start of ConnectProblem when no unit attaches.
  const Case cases[] = {
      {UsbLink::Flavor::kControlCentre,
       kStatusInvalidHandle,
       0,
       false,
       "",
       {"USB Error"},
       "The USB system could not be opened"},
      {UsbLink::Flavor::kUpdater,
       kStatusInvalidHandle,
       0,
       false,
       "",
       {},
       "The USB system could not be opened"},
      {UsbLink::Flavor::kControlCentre,
       0,
       kStatusStalled,
       true,
       "",
       {},
       "The unit was found but its interface could not be selected"},
      {UsbLink::Flavor::kControlCentre,
       0,
       0,
       false,
       "permission denied: install the rule",
       {},
       "permission denied: install the rule"},
  };
  // Each case gets a fresh clock, dialogs and backend, so recorded boxes and uninit counts do not
  // carry over.
  for (const Case& c : cases) {
    ManualClock clock;
    RecordingDialogs dialogs;
    ScriptedBackend backend;
    backend.initStatus = c.initStatus;
    backend.setInterfaceStatus = c.setInterfaceStatus;
    backend.diagnosis = c.diagnosis;
    UsbLink link(backend, clock, dialogs, c.flavor);
    // Posted so the attach lands during UsbConnect's wait, after Init stored the sink.
    if (c.attach) clock.Post([&] { backend.sink->OnAttach(1, {0x11DC, 0x0067, 0}); });
    EXPECT_FALSE(link.UsbConnect()) << c.problemStart;
    EXPECT_EQ(dialogs.messages, c.boxes) << c.problemStart;
    // rfind with position 0 returns 0 only when the problem text starts with problemStart.
    EXPECT_EQ(link.ConnectProblem().rfind(c.problemStart, 0), 0u) << link.ConnectProblem();
    // Each failing connect uninitialises the port exactly once, even when Init itself failed.
    EXPECT_EQ(backend.uninits, 1);
    EXPECT_FALSE(link.deviceAttached());
  }
}

TEST(UsbLinkInstall, OffersTheInstallationOnlyWhenMissing) {
  struct Installer : DriverInstaller {
    bool installed = false;
    int offers = 0;
    bool IsInstalled() override { return installed; }
    void OfferInstall() override { ++offers; }
  } installer;
  ManualClock clock;
  RecordingDialogs dialogs;
  ScriptedBackend backend;
  UsbLink link(backend, clock, dialogs, UsbLink::Flavor::kControlCentre, &installer);
  // While the driver is missing, UsbInstallDriver returns 0 and makes an offer. Once installed it
  // returns 1 without another offer, so offers stays at 1.
  EXPECT_EQ(link.UsbInstallDriver(), 0);
  installer.installed = true;
  EXPECT_EQ(link.UsbInstallDriver(), 1);
  EXPECT_EQ(installer.offers, 1);
}

TEST(UsbTrace, WritesOneLinePerTransferResetAttachAndDetach) {
  ManualClock clock;
  RecordingDialogs dialogs;
  sim::SimUnit unit;
  sim::SimBackend sim(unit, clock, clock);
  std::ostringstream out;
  // TracingBackend sits between the link and the simulated backend and writes to out for each call
  // or event passing through.
  TracingBackend tracer(sim, clock, out);
  UsbLink link(tracer, clock, dialogs, UsbLink::Flavor::kControlCentre);
  ASSERT_TRUE(link.UsbConnect());
  uint8_t reply[88];
  unit.InjectFault(sim::FaultKind::kNoReply, 1);
  link.UsbTransact(kRead1, reply);
  link.UsbResetPipe(kPipeIn);
  unit.Unplug();
  sim.Sync();

  std::vector<std::string> lines;
  std::istringstream in(out.str());
  // Everything up to and including the first space is dropped, so the checks do not depend on each
  // line's first word.
  for (std::string l; std::getline(in, l);) lines.push_back(l.substr(l.find(' ') + 1));
  // Seven lines: init, set-interface, attach, the write and the silent read of one transaction,
  // the reset and the detach.
  ASSERT_EQ(lines.size(), 7u) << out.str();
  EXPECT_EQ(lines[0], "init 11DC:0067 success");
  EXPECT_EQ(lines[1], "set-interface 0/0 success");
  EXPECT_EQ(lines[2], "attach 11DC:0067 interface 0 taken");
  EXPECT_EQ(lines[3], "OUT 0x02 len 3 success : 01 01 04");
  EXPECT_EQ(lines[4], "IN  0x81 len 0 time-out");
  EXPECT_EQ(lines[5], "reset-pipe 0x81 success");
  EXPECT_EQ(lines[6], "detach");
}

// A port whose reads come in the pieces the test lists, one per transfer call, as libusb hands
// back what arrived before a time-out.
class PiecewiseReads final : public UsbBackend {
 public:
  struct Piece {
    UsbStatus status;
    std::vector<uint8_t> bytes;
  };
  // Attaches device 1 from inside Init, so UsbConnect finds the unit without waiting.
  UsbStatus Init(const DeviceMatch&, UsbEventSink& sink) override {
    sink.OnAttach(1, {kUnitVendorId, kUnitProductId, 0});
    return kStatusSuccess;
  }
  void Uninit() override {}
  UsbStatus SetInterface(DeviceHandle, uint32_t, uint32_t) override { return kStatusSuccess; }
  UsbStatus Transfer(DeviceHandle, uint8_t pipe, std::span<uint8_t> buffer, uint32_t& transferred,
                     uint32_t timeoutMs) override {
    transferred = 0;
    // A pipe address without bit 0x80 is an OUT pipe, and writes here complete in full.
    if ((pipe & 0x80) == 0) {
      transferred = static_cast<uint32_t>(buffer.size());
      return kStatusSuccess;
    }
    // Each read records the time-out it was given, so the test can add up the slices.
    readTimeouts.push_back(timeoutMs);
    // No pieces left means the unit is silent.
    if (pieces.empty()) return kStatusTimeout;
    const Piece piece = pieces.front();
    pieces.erase(pieces.begin());
    // A piece longer than the buffer is cut to fit.
    transferred = static_cast<uint32_t>(std::min(buffer.size(), piece.bytes.size()));
    std::copy_n(piece.bytes.begin(), transferred, buffer.begin());
    return piece.status;
  }
  UsbStatus ResetPipe(DeviceHandle, uint8_t) override { return kStatusSuccess; }

  std::vector<Piece> pieces;
  std::vector<uint32_t> readTimeouts;
};

TEST(AbandonableTransact, KeepsWhatEachSliceBroughtWaitsNoLongerAndStopsWhenAsked) {
  ManualClock clock;
  RecordingDialogs dialogs;
  PiecewiseReads port;
  UsbLink link{port, clock, dialogs, UsbLink::Flavor::kUpdater};
  ASSERT_TRUE(link.UsbConnect());
  std::vector<uint8_t> block(74);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i + 1);
  std::vector<uint8_t> reply(74);

  // A reply cut by a slice's end is completed by the next slice.
  port.pieces = {{kStatusTimeout, {block.begin(), block.begin() + 64}},
                 {kStatusSuccess, {block.begin() + 64, block.end()}}};
  // The first slice brings 64 bytes and ends in a time-out. The link keeps them, and the second
  // slice adds the remaining 10, for 74.
  const TransferResult completed = link.UsbTransactAbandonable(block, reply, [] { return false; });
  EXPECT_TRUE(completed.ok());
  EXPECT_EQ(completed.bytes, 74u);
  EXPECT_EQ(reply, block);

  // Silence: the slices add up to the one time-out a plain transfer has.
  port.readTimeouts.clear();
  // With no pieces every slice times out.
  EXPECT_EQ(link.UsbTransactAbandonable(block, reply, [] { return false; }).status, kStatusTimeout);
  uint32_t waited = 0;
  for (const uint32_t t : port.readTimeouts) {
    EXPECT_LE(t, kSliceMs);
    waited += t;
  }
  EXPECT_EQ(waited, kTransferTimeoutMs);

  // Asked to stop: no further slice.
  port.readTimeouts.clear();
  int asked = 0;
  // The callback returns true on its second call, so exactly two slices are read before the
  // transfer ends in a time-out.
  EXPECT_EQ(link.UsbTransactAbandonable(block, reply, [&] { return ++asked == 2; }).status,
            kStatusTimeout);
  EXPECT_EQ(port.readTimeouts.size(), 2u);
}

}  // namespace
}  // namespace glacien::usb
