// The poll with the transfers on a worker, as in the programs, against a unit slow to answer: the
// live reading must keep its three-second rhythm whatever else is on the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "common/manual_clock.h"
#include "common/worker.h"
#include "sim/sim_backend.h"
#include "sim/sim_unit.h"
#include "support/fake_settings_store.h"
#include "support/recording_dialogs.h"
#include "unitpanel/centre_fixture.h"
#include "unitpanel/core/control_centre.h"

namespace glacien::testing {
namespace {

// Transfers one at a time in virtual time of their own: the waits of a transfer move the time its
// step sees, not the loop's, and its reply reaches the loop when the loop's time gets there. So a
// slow unit keeps the worker busy while the loop's timers fire on time, as with a real worker.
class VirtualWorker final : public Worker, public Clock {
 public:
  explicit VirtualWorker(ManualClock& loop)
      : loop_(loop), deliver_(loop.CreateTimer([this] { Deliver(); })) {}

  // The clock of whatever runs the transfers: the step's while one runs, else the loop's.
  Millis Now() const override { return inStep_ ? stepNow_ : loop_.Now(); }
  std::chrono::system_clock::time_point WallNow() const override {
    return loop_.WallNow() + (Now() - loop_.Now());
  }
  void Sleep(Millis duration) override {
    if (inStep_)
      stepNow_ += duration;
    else
      loop_.Sleep(duration);
  }
  void ProcessPendingEvents() override {
    if (!inStep_) loop_.ProcessPendingEvents();
  }

  void Run(std::function<void()> work, std::function<void()> done) override {
    stepNow_ = std::max(loop_.Now(), freeAt_);
    inStep_ = true;
    work();
    inStep_ = false;
    freeAt_ = stepNow_;
    replies_.push_back({freeAt_, std::move(done)});
    Arm();
  }
  // A step has run by the time Run returns; only its reply waits for the loop.
  void WaitIdle() override {}

 private:
  void Arm() {
    deliver_->SetEnabled(false);
    if (replies_.empty()) return;
    deliver_->SetInterval(std::max(Millis(0), replies_.front().at - loop_.Now()));
    deliver_->SetEnabled(true);
  }
  void Deliver() {
    while (!replies_.empty() && replies_.front().at <= loop_.Now()) {
      auto done = std::move(replies_.front().done);
      replies_.pop_front();
      if (done) done();
    }
    Arm();
  }

  struct Reply {
    Millis at;
    std::function<void()> done;
  };
  ManualClock& loop_;
  std::unique_ptr<Timer> deliver_;
  std::deque<Reply> replies_;
  bool inStep_ = false;
  Millis stepNow_{0};
  Millis freeAt_{0};
};

// The unit's port, noting when each request has reached the unit.
class TimedPort final : public usb::UsbBackend {
 public:
  TimedPort(usb::UsbBackend& inner, Clock& clock) : inner_(inner), clock_(clock) {}
  usb::UsbStatus Init(const usb::DeviceMatch& match, usb::UsbEventSink& sink) override {
    return inner_.Init(match, sink);
  }
  void Uninit() override { inner_.Uninit(); }
  usb::UsbStatus SetInterface(usb::DeviceHandle device, uint32_t number, uint32_t alt) override {
    return inner_.SetInterface(device, number, alt);
  }
  usb::UsbStatus Transfer(usb::DeviceHandle device, uint8_t pipe, std::span<uint8_t> buffer,
                          uint32_t& transferred, uint32_t timeoutMs) override {
    const usb::UsbStatus status = inner_.Transfer(device, pipe, buffer, transferred, timeoutMs);
    if ((pipe & 0x80) == 0 && status == usb::kStatusSuccess)
      arrivals.push_back({clock_.Now(), std::vector<uint8_t>(buffer.begin(), buffer.end())});
    return status;
  }
  usb::UsbStatus ResetPipe(usb::DeviceHandle device, uint8_t pipe) override {
    return inner_.ResetPipe(device, pipe);
  }

  struct Arrival {
    Millis at;
    std::vector<uint8_t> request;
  };
  std::vector<Arrival> arrivals;

 private:
  usb::UsbBackend& inner_;
  Clock& clock_;
};

class PollRhythm : public ::testing::Test {
 protected:
  ManualClock clock;
  VirtualWorker worker{clock};
  RecordingDialogs dialogs;
  FakeSettingsStore store;
  RecordingPower power;
  RecordingSound sound;
  RecordingTray tray;
  RecordingShell shell;
  sim::SimUnit unit;
  sim::SimBackend backend{unit, worker, clock};
  TimedPort port{backend, worker};
  usb::UsbLink link{port, clock, dialogs, usb::UsbLink::Flavor::kControlCentre};
  unitpanel::ControlCentre centre{{.clock = clock,
                                   .timers = clock,
                                   .events = clock,
                                   .dialogs = dialogs,
                                   .store = store,
                                   .power = power,
                                   .sound = sound,
                                   .tray = tray,
                                   .shell = shell,
                                   .link = link}};

  // Started as the programs start: the reads at creation on the loop, then the worker.
  void Start() {
    store.values["Display Update Interval"] = int32_t{0};  // line 1 alternates every 5 s
    unit.SetStatus(1);
    unit.SetWritePacketTime(Millis(5));  // every request takes the unit a moment
    ASSERT_TRUE(centre.Create());
    centre.SetUsbWorker(&worker);
    port.arrivals.clear();
  }
  unitpanel::FormModel& form() { return centre.form(); }
  unitpanel::CentreContext& context() { return unitpanel::CentreTestAccess::Context(centre); }
  std::vector<Millis> ArrivalsOf(uint8_t packet, size_t size) const {
    std::vector<Millis> at;
    for (const auto& a : port.arrivals)
      if (a.request.size() == size && a.request[1] == packet) at.push_back(a.at);
    return at;
  }
};

TEST_F(PollRhythm, LiveReadsKeepThreeSecondsApartBesideTheDisplayWrites) {
  const struct {
    const char* unitKind;
    bool displaySilent;  // takes display writes and never answers them: each waits out 3 s
  } cases[] = {{"answering", false}, {"silent display", true}};
  // One run: ten minutes with a unit that answers everything, then ten with its display silent.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unitKind);
    if (c.displaySilent) {
      const auto lock = backend.Lock();
      for (uint8_t packet : {6, 7})
        unit.InjectPacketFault(packet, sim::FaultKind::kNoReply, 1 << 30);
    } else {
      Start();
    }
    port.arrivals.clear();
    clock.AdvanceBy(Millis(10 * 60 * 1000));
    const std::vector<Millis> reads = ArrivalsOf(1, 3);
    for (size_t i = 1; i < reads.size(); ++i) {
      const Millis gap = reads[i] - reads[i - 1];
      ASSERT_GE(gap, Millis(2900)) << "read " << i << " at " << reads[i].count() << " ms";
      ASSERT_LE(gap, Millis(3100)) << "read " << i << " at " << reads[i].count() << " ms";
    }
    EXPECT_GE(reads.size(), 199u);
    // The display is not starved either: both lines still reach the unit.
    EXPECT_GE(ArrivalsOf(6, 28).size(), 40u);
    EXPECT_GE(ArrivalsOf(7, 28).size(), 40u);
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{});
  }
}

// A reply that the worker hands back after the close brings no more writes: a packet 2 write that
// waited for the read stays unsent, though the read now came.
TEST_F(PollRhythm, AReplyAfterTheCloseSendsNothing) {
  unit.InjectPacketFault(2, sim::FaultKind::kAck3, 3);  // the start-up read and two polls
  Start();
  form().FahrenheitRadioButton.checked = true;
  centre.FahrenheitRadioButtonClick();
  // Up to the fourth read of packet 2, which succeeds: its reply is still on its way.
  while (ArrivalsOf(2, 3).size() < 3) clock.AdvanceBy(Millis(1));
  ASSERT_FALSE(context().stored.unitConfigRead);
  centre.FormClose();
  const size_t atClose = port.arrivals.size();
  clock.AdvanceBy(Millis(10000));
  EXPECT_TRUE(context().stored.unitConfigRead);
  EXPECT_EQ(port.arrivals.size(), atClose);
  EXPECT_TRUE(ArrivalsOf(2, 28).empty());
}

}  // namespace
}  // namespace glacien::testing
