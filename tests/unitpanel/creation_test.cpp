#include <gtest/gtest.h>

#include "common/bytes.h"
#include "unitpanel/centre_fixture.h"

namespace glacien::unitpanel {
namespace {

class Creation : public testing::CentreFixture {};

std::vector<uint8_t> Read(uint8_t packet) {
  return {0x01, packet, 0x04};
}

TEST_F(Creation, WithoutAUnitTheProgramSaysSoAndEndsWithoutRecordOrTimer) {
  centre.onOperationRecord = [this] { ++operationRecords; };
  unit.Unplug();
  EXPECT_FALSE(centre.Create());
  ASSERT_FALSE(dialogs.messages.empty());
  EXPECT_EQ(dialogs.messages[0].rfind("USB connection failed - unable to run program", 0), 0u);
  EXPECT_GE(clock.Now(), Millis(3000));
  EXPECT_EQ(operationRecords, 0);
  clock.AdvanceBy(Millis(4 * 3600 * 1000));
  EXPECT_TRUE(unit.requests().empty());
  const CentreTimers& t = timers();
  for (const Timer* timer :
       {t.WriteChangesTimer.get(), t.DisplayIntervalTimer.get(), t.MaintainTimer.get(),
        t.HoursRunTimer.get(), t.UpdateDataTimer.get(), t.StatusTimer.get()})
    EXPECT_FALSE(timer->Enabled());
}

// Started at login, the unit may come later: no message, and the program takes it when it does.
TEST_F(Creation, AStartThatWaitsForTheUnitRunsQuietlyAndTakesItWhenItComes) {
  unit.Unplug();
  unit.SetHours(1234);
  ASSERT_TRUE(centre.Create(true));
  EXPECT_TRUE(dialogs.messages.empty());
  Run(Millis(60000));
  EXPECT_EQ(form().SystemStatPanel.caption, "Unit not connected");
  EXPECT_TRUE(dialogs.messages.empty());

  unit.SetStatus(1);
  unit.Plug();
  TakeRequests();
  Run(Millis(9000));
  EXPECT_EQ(form().SystemStatPanel.caption, "Normal");
  EXPECT_EQ(form().OperHours.caption, "1234");
  // The fans get the program's "Normal" speeds, with the unit's own kept bytes, once.
  std::vector<std::vector<uint8_t>> fanWrites;
  for (const auto& r : TakeRequests())
    if (r.size() == 28 && r[1] == 3) fanWrites.emplace_back(r.begin() + 3, r.begin() + 27);
  ASSERT_EQ(fanWrites.size(), 1u);
  EXPECT_EQ(ReadU16Le(fanWrites[0], 2), 1100);
  EXPECT_EQ(ReadU16Le(fanWrites[0], 4), 1400);
  EXPECT_EQ(fanWrites[0][8], 11);  // a kept value of the unit, not 0
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Creation, ReadsTheUnitThenSendsNormalFanSpeedsWithTheUnitsKeptValues) {
  Start();
  const auto requests = TakeRequests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0], Read(1));
  EXPECT_EQ(requests[1], Read(2));
  EXPECT_EQ(requests[2], Read(3));
  EXPECT_EQ(requests[3], Read(6));
  const auto& fans = requests[4];
  ASSERT_EQ(fans.size(), 28u);
  const std::vector<uint8_t> payload(fans.begin() + 3, fans.begin() + 27);
  EXPECT_EQ(ReadU16Le(payload, 0), 2100);
  EXPECT_EQ(ReadU16Le(payload, 2), 1100);
  EXPECT_EQ(ReadU16Le(payload, 4), 1400);
  EXPECT_EQ(ReadS16Le(payload, 6), -330);  // the unit's own boot temperature
  EXPECT_EQ(ReadU16Le(payload, 8), 11);    // kept values travel back
  EXPECT_EQ(ReadU16Le(payload, 16), 1100);
  EXPECT_EQ(ReadU16Le(payload, 18), 1400);
  EXPECT_EQ(operationRecords, 1);
  EXPECT_EQ(form().OperHours.caption, "1234");
  EXPECT_EQ(form().SystemStatPanel.caption, "Initializing");  // the first pass comes with a poll
  EXPECT_EQ(form().texts.caption, "Glacien Control Centre 1.23");
  EXPECT_TRUE(context().CreationComplete);
}

TEST_F(Creation, ClosingWritesTheHoursAndBlanksBothLines) {
  Start();
  Run(Millis(3600 * 1000));
  EXPECT_EQ(form().OperHours.caption, "1235");
  TakeRequests();
  centre.FormClose();
  const auto requests = TakeRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0][1], 2);
  EXPECT_EQ(ReadU16Le(std::vector<uint8_t>(requests[0].begin() + 3, requests[0].end()), 17), 1235);
  const std::vector<uint8_t> blank(24, ' ');
  for (int i : {1, 2}) {
    EXPECT_EQ(requests[i][1], i == 1 ? 6 : 7);
    EXPECT_EQ(std::vector<uint8_t>(requests[i].begin() + 3, requests[i].begin() + 27), blank);
  }
  EXPECT_EQ(unit.hours(), 1235);
  Run(Millis(60000));
  EXPECT_TRUE(unit.requests().empty());  // no timer polls after the close
}

struct LateHoursCase {
  int unanswered;  // requests answered without payload, from the start on
  const char* caption;
  size_t closingWrites;
};
// The test's name shows the case, not its bytes (a pointer would rename it at every build).
void PrintTo(const LateHoursCase& c, std::ostream* os) {
  *os << c.unanswered << " unanswered";
}

class LateHours : public testing::CentreFixture,
                  public ::testing::WithParamInterface<LateHoursCase> {};

TEST_P(LateHours, HoursNeverReadAreNeverWrittenAndHoursReadLateAreKept) {
  const LateHoursCase& c = GetParam();
  unit.InjectFault(sim::FaultKind::kAck3, c.unanswered);
  Start();
  Run(Millis(2 * 3600 * 1000));
  EXPECT_EQ(form().OperHours.caption, c.caption);
  TakeRequests();
  centre.FormClose();
  const auto requests = TakeRequests();
  ASSERT_EQ(requests.size(), c.closingWrites);
  if (c.closingWrites == 3) {
    EXPECT_EQ(requests[0][1], 2);
  }
  EXPECT_EQ(requests[c.closingWrites - 2][1], 6);
  EXPECT_EQ(requests[c.closingWrites - 1][1], 7);
}

INSTANTIATE_TEST_SUITE_P(
    Creation, LateHours,
    ::testing::Values(LateHoursCase{1000000, "-1", 2},  // never read: only the blank lines
                      LateHoursCase{2, "1236", 3}));    // start-up reads lost: the poll asks

struct LostFanReadCase {
  sim::FaultKind loss;
  int lostReads;          // reads of packet 3 lost from the start on
  bool userChoosesFirst;  // rear fan "Low noise" and boot temperature -20 before a read comes
};
void PrintTo(const LostFanReadCase& c, std::ostream* os) {
  *os << "fault " << static_cast<int>(c.loss) << ", " << c.lostReads << " lost"
      << (c.userChoosesFirst ? ", the user chooses first" : "");
}

class LostFanRead : public testing::CentreFixture,
                    public ::testing::WithParamInterface<LostFanReadCase> {
 protected:
  std::vector<std::vector<uint8_t>> FanWrites() {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& r : TakeRequests())
      if (r.size() == 28 && r[1] == 3) out.emplace_back(r.begin() + 3, r.begin() + 27);
    return out;
  }
};

// Packet 3 carries the unit's boot temperature and kept values, which only its reply tells: a
// start whose read of it was lost writes nothing until a poll has read it, then the program's
// speeds with the unit's bytes, once.
TEST_P(LostFanRead, FanSettingsWaitForTheUnitsOwnThenGoOutWithItsKeptBytes) {
  const LostFanReadCase& c = GetParam();
  unit.InjectPacketFault(3, c.loss, c.lostReads);
  Start();
  EXPECT_TRUE(FanWrites().empty());
  if (c.userChoosesFirst) {
    form().RearFanModeComboBox.Select(1);
    centre.RearFanModeComboBoxChange();
    form().BootTempComboBox.Select(20);
    centre.BootTempComboBoxChange();
  }
  Run(Millis(60000));
  const auto writes = FanWrites();
  ASSERT_EQ(writes.size(), 1u);
  const auto& w = writes[0];
  EXPECT_EQ(ReadU16Le(w, 0), 2100);
  EXPECT_EQ(ReadU16Le(w, 2), 1100);
  EXPECT_EQ(ReadU16Le(w, 4), 1400);
  EXPECT_EQ(ReadS16Le(w, 6), c.userChoosesFirst ? -200 : -330);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ReadU16Le(w, 8 + 2 * i), 11 * (i + 1)) << i;
    EXPECT_EQ(w[20 + i], 5 + i) << i;
  }
  EXPECT_EQ(ReadU16Le(w, 16), c.userChoosesFirst ? 750 : 1100);
  EXPECT_EQ(ReadU16Le(w, 18), c.userChoosesFirst ? 750 : 1400);
  EXPECT_TRUE(dialogs.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Creation, LostFanRead,
                         ::testing::Values(LostFanReadCase{sim::FaultKind::kAck3, 1, false},
                                           LostFanReadCase{sim::FaultKind::kNoReply, 4, true}));

TEST_F(Creation, TheCloseButtonAsksOnceWhetherToEndTheProtection) {
  using Answer = ControlCentre::CloseAnswer;
  const struct {
    int choice;  // -1: Cancel, Escape or the title bar
    Answer answer;
    Answer afterwards;  // the next close
  } cases[] = {
      {0, Answer::kKeepInTray, Answer::kKeepInTray},
      {1, Answer::kQuit, Answer::kQuit},
      {-1, Answer::kStay, Answer::kStay},
  };
  Start();
  for (const auto& c : cases) {
    store.values.erase("Close Keeps Running");
    dialogs.questions.clear();
    dialogs.choiceAnswers = {c.choice, -1};
    EXPECT_EQ(centre.FormCloseQuery(), c.answer) << c.choice;
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_NE(dialogs.questions[0].find("ends the protection"), std::string::npos);
    EXPECT_EQ(centre.FormCloseQuery(), c.afterwards) << c.choice;
    // Asked once: only a dismissed question comes again.
    EXPECT_EQ(dialogs.questions.size(), c.choice < 0 ? 2u : 1u) << c.choice;
  }
}

TEST_F(Creation, TheMiscPageShowsAndChangesTheCloseAnswer) {
  using Answer = ControlCentre::CloseAnswer;
  Start();
  EXPECT_EQ(form().CloseChoiceComboBox.itemIndex, -1) << "nothing chosen yet: the close asks";
  dialogs.choiceAnswers = {1};
  EXPECT_EQ(centre.FormCloseQuery(), Answer::kQuit);
  EXPECT_EQ(form().CloseChoiceComboBox.text, "Close and end the protection");
  // Undone on the page: the close keeps the program in the tray, without asking, after a restart
  // too.
  form().CloseChoiceComboBox.Select(0);
  centre.CloseChoiceComboBoxChange();
  EXPECT_EQ(centre.FormCloseQuery(), Answer::kKeepInTray);
  EXPECT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(std::get<bool>(store.values["Close Keeps Running"]), true);
  // A store that cannot take it says so and shows what is stored.
  store.failWrites = true;
  form().CloseChoiceComboBox.Select(1);
  centre.CloseChoiceComboBoxChange();
  EXPECT_EQ(form().CloseChoiceComboBox.itemIndex, 0);
  EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST_F(Creation, MenuAndHelp) {
  Start();
  for (int page = 0; page <= 4; ++page) {
    form().activePage = page;
    centre.HelpKeyReleased();
  }
  EXPECT_EQ(shell.helpContexts, (std::vector<int>{100, 200, 300, 400, 0}));
  centre.About1Click();
  EXPECT_EQ(dialogs.messages.back(), "Glacien Control Centre 1.23");
  centre.Open1Click();
  EXPECT_EQ(shell.broughtToFront, 1);
  centre.Exit1Click();
  EXPECT_EQ(shell.quits, 1);
}

}  // namespace
}  // namespace glacien::unitpanel
