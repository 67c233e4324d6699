// An idle control centre is not woken for ticks that would change nothing: the status and change
// timers run only while they have work, and do it on the beat they kept when they ran throughout.
#include <gtest/gtest.h>

#include <vector>

#include "unitpanel/centre_fixture.h"
#include "unitpanel/core/packet_layout.h"
#include "unitpanel/core/texts.h"
#include "unitpanel/core/unit_records.h"

namespace glacien::testing {
namespace {

using namespace unitpanel::layout;

class TimersOnDemand : public CentreFixture {
 protected:
  void SetUp() override {
    unit.onRequest = [this](std::span<const uint8_t> request) {
      if (request.size() <= kFrameByteKind) return;
      if (request[kFrameBytePacket] == kPacketLiveStatus && request[kFrameByteKind] == kKindRead)
        liveReads.push_back(clock.Now());
      if (request[kFrameBytePacket] == kPacketLine1 && request[kFrameByteKind] == kKindWrite)
        line1Writes.push_back(clock.Now());
    };
    Start();
    // Line 1 stays as it is, so that every write of it is the change's.
    form().DispLine1Int.Select(unitpanel::DisplaySetup::kNever);
    centre.DispLine1IntChange();
    Run(Millis(12000));
    ASSERT_FALSE(liveReads.empty());
    // The timers all started together: the polls mark the beat of the others.
    // The first is the start-up read; the second, the first poll.
    ASSERT_GE(liveReads.size(), 2u);
    origin = liveReads[1] - Millis(3000);
  }
  bool StatusArmed() { return timers().StatusTimer->Enabled(); }
  bool ChangesArmed() { return timers().WriteChangesTimer->Enabled(); }
  void RunUntil(Millis at) { Run(origin + at - clock.Now()); }

  std::vector<Millis> liveReads, line1Writes;
  Millis origin{0};
};

TEST_F(TimersOnDemand, AChangeIsWrittenOnTheFourSecondBeatAndTheTimerStopsAfterIt) {
  EXPECT_FALSE(ChangesArmed());
  line1Writes.clear();
  RunUntil(Millis(13700));
  form().PrimaryTextComboBox.text = "ON THE BEAT";
  centre.PrimaryTextComboBoxChange();
  EXPECT_TRUE(ChangesArmed());
  RunUntil(Millis(15999));
  EXPECT_TRUE(line1Writes.empty());
  RunUntil(Millis(16000));
  EXPECT_EQ(line1Writes, std::vector<Millis>{origin + Millis(16000)});
  EXPECT_FALSE(ChangesArmed());
  // A change made on a beat that has ticked waits for the next one.
  centre.PrimaryTextComboBoxChange();
  RunUntil(Millis(24000));
  EXPECT_EQ(line1Writes, (std::vector<Millis>{origin + Millis(16000), origin + Millis(20000)}));
}

TEST_F(TimersOnDemand, TheStatusBarTellsALostUnitOnItsBeatAndFallsQuietWhenItIsBack) {
  EXPECT_EQ(form().statusBar, unitpanel::text::kStatusOk);
  EXPECT_FALSE(StatusArmed());
  RunUntil(Millis(13000));
  unit.Unplug();
  RunUntil(Millis(15000));  // the poll finds the unit gone; the status tick shares its beat
  EXPECT_EQ(form().statusBar, unitpanel::kUsbConnectionLost);
  EXPECT_TRUE(StatusArmed());
  unit.Plug();
  Run(Millis(12000));
  EXPECT_EQ(form().statusBar, unitpanel::text::kStatusOk);
  EXPECT_FALSE(StatusArmed());
}

}  // namespace
}  // namespace glacien::testing
