/*
 * Exercises the reflash flow end to end against a simulated unit, in virtual time. The fixture's
 * Start builds a scenario-driven SimUnit, a SimBackend and a UsbLink over it, and a ReflashFlow
 * that uses recording dialogs and a fixed file chooser. Each test then calls Reflash and checks
 * the flow's outcome, its form, the captions captured on the way and the requests the unit
 * recorded. The form-change hook records each new Label1 caption and each new block caption, then
 * calls a per-test onChange, which tests use to act in mid-pass: unplug, cancel, or call Reflash
 * again. The last test wraps the backend to count bus packets and compares the update's time with
 * and without the bus's timing.
 */
#include "reflash/core/reflash_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "common/manual_clock.h"
#include "reflash/fixtures.h"
#include "sim/scenario.h"
#include "sim/sim_backend.h"
#include "sim/sim_unit.h"
#include "support/recording_dialogs.h"
#include "support/temp_dir.h"
#include "tools/mkkfw/make_kfw.h"

namespace glacien::reflash {
namespace {

using namespace testing;

// Returns whatever path holds on every call, unset until a test sets it, and records each title
// and file name it was asked with, so tests can check how often and with which prompt the flow
// asked.
class FixedChooser final : public FirmwareFileChooser {
 public:
  std::optional<std::string> ChooseFile(const std::string& title,
                                        const std::string& fileName) override {
    asked.push_back(title + " " + fileName);
    return path;
  }
  std::string ChooseAgainHint() const override { return "Choose again."; }
  std::optional<std::string> path;
  std::vector<std::string> asked;
};

// The firmware file of program_4k.bin at 0x0800, made by mkkfw from objcopy's HEX file.
std::string Program4kKfw() {
  // The text given to MakeKfw is the warning the flow shows before sending. On failure the
  // expectation records the error, but the function still returns made.kfw.
  const auto made = mkkfw::MakeKfw(HexFixture("contiguous_objcopy.hex"), "Do not unplug.");
  EXPECT_TRUE(made.ok) << made.error;
  return made.kfw;
}

// A request counts as a program block only if it is exactly one boot block long and carries the
// program command; a request of any other length never matches, whatever its command byte.
bool IsProgramBlock(const std::vector<uint8_t>& r) {
  return r.size() == kBootBlockSize && r[block::kCommand] == kCommandProgram;
}
bool IsCommand(const std::vector<uint8_t>& r, uint8_t command) {
  return r.size() == kBootBlockSize && r[block::kCommand] == command;
}

class ReflashFlowTest : public ::testing::Test {
 protected:
  // A folder of this test's own, so that runs side by side do not share files.
  std::string WriteFile(const std::string& name, const std::string& text) {
    // files is the fixture's own TempDir. The ofstream is a temporary, so it is flushed and closed
    // at the end of the statement, before the path is handed back.
    const std::string path = (files / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  void Start(const std::string& scenario = "", FlowOptions options = {}) {
    // Teardown runs top down (flow, link, backend) before the unit is replaced, because each of
    // these holds a reference to the one below it.
    flow.reset();
    link.reset();
    backend.reset();
    std::istringstream in(scenario);
    // An empty scenario gives a unit in its normal firmware, which the flow must first send into
    // boot mode; "at 0 bootmode" gives a unit that is already in boot mode.
    unit = std::make_unique<sim::SimUnit>(sim::ParseScenario(in, "test"));
    backend = std::make_unique<sim::SimBackend>(*unit, clock, clock);
    link = std::make_unique<usb::UsbLink>(*backend, clock, dialogs, usb::UsbLink::Flavor::kUpdater);
    flow = std::make_unique<ReflashFlow>(*link, clock, dialogs, chooser, options);
    // A Label1 caption is recorded only while visible and different from the last one recorded. A
    // Label2 caption is recorded only if it starts with the block prefix. Repeated renders of one
    // caption therefore add nothing, and label2 gets one entry per block count: 65 entries for 64
    // blocks, from 0 through 64.
    flow->onFormChanged = [this] {
      const ReflashForm& f = flow->form();
      if (f.Label1.visible && (label1.empty() || label1.back() != f.Label1.caption))
        label1.push_back(f.Label1.caption);
      if (f.Label2.visible && f.Label2.caption.rfind(texts::kBlock, 0) == 0 &&
          (label2.empty() || label2.back() != f.Label2.caption))
        label2.push_back(f.Label2.caption);
      if (onChange) onChange();
    };
    // The unit is located before the file exists, so the form's caption already reflects the unit;
    // the file and the OK answer are only used once a test calls Reflash.
    flow->OpenLocateClick();
    chooser.path = WriteFile("program_4k.kfw", Program4kKfw());
    // The first choice question gets answer 0, which is OK to the warning; the declined-warning
    // case overrides this with 1.
    dialogs.choiceAnswers = {0};  // OK to the warning
  }
  // Takes a plain function pointer, so IsProgramBlock can be passed as it stands.
  size_t Count(bool (*match)(const std::vector<uint8_t>&)) const {
    const auto& r = unit->requests();
    return static_cast<size_t>(std::count_if(r.begin(), r.end(), match));
  }
  size_t Commands(uint8_t command) const {
    const auto& r = unit->requests();
    return static_cast<size_t>(
        std::count_if(r.begin(), r.end(), [&](const auto& q) { return IsCommand(q, command); }));
  }
  // Only this exact three-byte request counts; the same command inside a longer request does not.
  bool BootCommandSent() const {
    const auto& r = unit->requests();
    return std::find(r.begin(), r.end(), std::vector<uint8_t>{0x01, 0xBD, 0x04}) != r.end();
  }
  // Only the program's own length is compared, starting at flash offset 0x0800; bytes past its end
  // are not checked here.
  void ExpectFlashHoldsTheProgram() const {
    const auto program = Binary("program_4k.bin");
    const auto& flash = unit->bootFirmware().flash();
    EXPECT_TRUE(std::equal(program.begin(), program.end(), flash.begin() + 0x0800));
  }

  glacien::testing::TempDir files;
  ManualClock clock;
  glacien::testing::RecordingDialogs dialogs;
  FixedChooser chooser;
  // Declared in dependency order, so destruction runs flow, link, backend, unit, each before the
  // object it refers to.
  std::unique_ptr<sim::SimUnit> unit;
  std::unique_ptr<sim::SimBackend> backend;
  std::unique_ptr<usb::UsbLink> link;
  std::unique_ptr<ReflashFlow> flow;
  std::vector<std::string> label1, label2;
  std::function<void()> onChange;
};

TEST_F(ReflashFlowTest, AUnitAlreadyInBootModeIsFlashedWithoutTheBootCommand) {
  Start("at 0 bootmode\n");
  EXPECT_EQ(flow->form().caption, texts::kCaptionDeviceFound);
  flow->Reflash();

  EXPECT_EQ(flow->outcome(), FlowOutcome::kSucceeded);
  EXPECT_FALSE(BootCommandSent());
  ExpectFlashHoldsTheProgram();
  EXPECT_EQ(chooser.asked, (std::vector<std::string>{"Find Firmware file *.kfw"}));
  // 64 blocks for the 4 KB program means 64 data bytes per block (4096 / 64).
  EXPECT_EQ(flow->form().ProgressBar1.max, 64);
  EXPECT_EQ(flow->form().ProgressBar1.position, 64);
  ASSERT_EQ(label2.size(), 65u);
  EXPECT_EQ(label2[0], "Block 0 of 64 (0 %)");
  // The percentage is rounded down: 11 * 100 / 64 = 17.19, shown as 17.
  EXPECT_EQ(label2[11], "Block 11 of 64 (17 %)");
  EXPECT_EQ(label2.back(), "Block 64 of 64 (100 %)");
  EXPECT_EQ(label1, (std::vector<std::string>{texts::kDownloadSucceeded}));
  EXPECT_EQ(flow->form().Label1.tone, Tone::kSuccess);
  EXPECT_FALSE(flow->form().ResultNote.visible);  // nothing of the file was left out
  EXPECT_EQ(Commands(kCommandEnd), 1u);

  // The end command restarts the unit into its normal firmware.
  clock.AdvanceBy(Millis(2000));
  // Virtual time only passes through AdvanceBy, so the unit's restart happens within these 2000
  // ms.
  EXPECT_FALSE(unit->bootMode());
  EXPECT_TRUE(link->deviceAttached());
}

TEST_F(ReflashFlowTest, AfterTheBootCommandTheFlowSeesTheUnitLeaveAndComeBack) {
  // However slowly the normal firmware leaves, no block goes to it.
  for (const Millis leave : {Millis(0), Millis(1500), Millis(4000)}) {
    SCOPED_TRACE(leave.count());
    Start();
    unit->SetLeaveDelay(leave);
    flow->Reflash();
    EXPECT_EQ(flow->outcome(), FlowOutcome::kSucceeded);
    EXPECT_TRUE(BootCommandSent());
    EXPECT_EQ(flow->passes(), 1);
    EXPECT_EQ(Count(IsProgramBlock), 64u);
    ExpectFlashHoldsTheProgram();
  }

  // A unit that never leaves, or never comes back: each wait has its end.
  const struct {
    const char* name;
    // nullopt for leave means the unit never leaves; nullopt for restart means it never comes
    // back.
    std::optional<Millis> leave, restart;
    FlowOutcome outcome;
    // The bound is the flow's limit for the wait that never ends: kLeaveLimit alone when the unit
    // never leaves, kLeaveLimit plus kReattachLimit when it leaves at once but never returns.
    Millis bound;
    const char* says;
  } cases[] = {
      {"never leaves", std::nullopt, sim::SimUnit::kRestartDelay, FlowOutcome::kUnitDidNotLeave,
       kLeaveLimit, "did not restart into its boot firmware within 5 s"},
      {"never comes back", Millis(0), std::nullopt, FlowOutcome::kUnitDidNotReturn,
       kLeaveLimit + kReattachLimit, "did not come back in its boot mode within 30 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    unit->SetLeaveDelay(c.leave);
    unit->SetRestartDelay(c.restart);
    dialogs.messages.clear();
    // Measured on the manual clock, so the test runs at once while still checking that the flow
    // gave up within the transfer time-out plus the bound, with one second of slack.
    const Millis before = clock.Now();
    flow->Reflash();
    EXPECT_EQ(flow->outcome(), c.outcome);
    // The boot command's reply is awaited for its 3 s first.
    EXPECT_LT(clock.Now() - before, Millis(usb::kTransferTimeoutMs) + c.bound + Millis(1000));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].find(c.says), std::string::npos) << dialogs.messages[0];
    EXPECT_EQ(Count(IsProgramBlock), 0u);
  }
}

TEST_F(ReflashFlowTest, AFailedPassIsRepeatedWithoutAskingAgain) {
  // With refuse-blocks 11 the first block is refused 11 times, which is enough to fail the first
  // pass.
  Start("at 0 bootmode\nat 0 refuse-blocks 11\n");
  flow->Reflash();

  EXPECT_EQ(flow->outcome(), FlowOutcome::kSucceeded);
  EXPECT_EQ(flow->passes(), 2);
  // One question in total, even though two passes ran: a repeated pass does not show the warning
  // again.
  EXPECT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(label1, (std::vector<std::string>{texts::kDownloadFailed, texts::kDownloadSucceeded}));
  EXPECT_EQ(Commands(kCommandEnd), 1u);
  EXPECT_EQ(Commands(kCommandReset), 1u);
  // The first block was tried 11 times, then the reset came and the pass went on.
  const auto& r = unit->requests();
  auto it = std::find_if(r.begin(), r.end(), IsProgramBlock);
  // Walking from the first program block, all 11 attempts carry low address byte 0x00. The reset
  // follows, and the next program block's low byte is 0x40, one 64-byte block further on.
  for (int i = 0; i < 11; ++i, ++it) ASSERT_EQ((*it)[block::kAddressLow], 0x00) << i;
  EXPECT_TRUE(IsCommand(*it++, kCommandReset));
  EXPECT_EQ((*it)[block::kAddressLow], 0x40);
  ExpectFlashHoldsTheProgram();
}

TEST_F(ReflashFlowTest, AnUnplugDuringThePassIsFollowedByANewPassOnceTheUnitIsBack) {
  Start("at 0 bootmode\n");
  std::unique_ptr<Timer> replug;
  onChange = [&] {
    // Acts once, at block 10. Once replug exists the guard stops a second unplug on later form
    // changes.
    if (flow->progress().blockNumber != 10 || replug) return;
    unit->Unplug();
    // The timer runs on the manual clock, so it fires only while the flow advances virtual time
    // waiting for the unit. It disables itself so that it fires only once.
    replug = clock.CreateTimer([&] {
      replug->SetEnabled(false);
      unit->Plug();
      backend->Sync();
    });
    replug->SetInterval(Millis(5000));
    replug->SetEnabled(true);
  };
  flow->Reflash();

  EXPECT_EQ(flow->outcome(), FlowOutcome::kSucceeded);
  EXPECT_EQ(flow->passes(), 2);
  EXPECT_EQ(label1, (std::vector<std::string>{texts::kDownloadFailed, texts::kDownloadSucceeded}));
  ExpectFlashHoldsTheProgram();
}

TEST_F(ReflashFlowTest, TheLastAllowedPassPromisesNoOther) {
  // FlowOptions{2} allows two passes, and 100000 refusals make every attempt fail, so both passes
  // fail and the flow gives up.
  Start("at 0 bootmode\nat 0 refuse-blocks 100000\n", FlowOptions{2});
  flow->Reflash();
  EXPECT_EQ(flow->outcome(), FlowOutcome::kGaveUp);
  EXPECT_EQ(flow->passes(), 2);
  // No pass completed, so no end command was sent.
  EXPECT_EQ(Commands(kCommandEnd), 0u);
  EXPECT_EQ(label1, (std::vector<std::string>{texts::kDownloadFailed, texts::kDownloadFailedLast}));
  EXPECT_EQ(flow->form().Label1.tone, Tone::kFailure);
  EXPECT_EQ(flow->form().ProgressBar1.position, 0);  // not full after a failure
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_NE(dialogs.messages[0].find("failed 2 times"), std::string::npos);
  EXPECT_NE(dialogs.messages[0].find("stays in its boot firmware"), std::string::npos);
}

// A unit that stops answering, or stops taking requests, in mid-pass: every attempt would wait
// 3 s for its reply or for its write, and a block has 11 of them. Cancel must still end the
// sending within a second.
TEST_F(ReflashFlowTest, CancelInMidPassStopsSendingWithinASecond) {
  const struct {
    const char* name;
    void (*silence)(sim::SimUnit&);
  } silences[] = {
      {"no reply", [](sim::SimUnit& u) { u.InjectFault(sim::FaultKind::kNoReply, 1000); }},
      {"writes not taken", [](sim::SimUnit& u) { u.SetWritePacketTime(std::nullopt); }},
  };
  for (const auto& silence : silences)
    for (const Millis cancelAfter : {Millis(100), Millis(1300), Millis(2950), Millis(7777)}) {
      SCOPED_TRACE(std::string(silence.name) + " " + std::to_string(cancelAfter.count()));
      Start("at 0 bootmode\n");
      dialogs.messages.clear();
      std::unique_ptr<Timer> click;
      std::optional<Millis> clickAt, clickedAt;
      size_t sentBeforeCancel = 0;
      onChange = [&] {
        // Triggers once, at block 5: it silences the unit and schedules the click on the manual
        // clock, so the click lands while the flow is waiting on the silent unit.
        if (flow->progress().blockNumber != 5 || click) return;
        silence.silence(*unit);
        click = clock.CreateTimer([&] {
          click->SetEnabled(false);
          clickedAt = clock.Now();
          // The request count is taken at the moment of the click, so any request sent after
          // Cancel shows up as a difference.
          sentBeforeCancel = unit->requests().size();
          flow->CancelButtonClick();
        });
        click->SetInterval(cancelAfter);
        click->SetEnabled(true);
        clickAt = clock.Now() + cancelAfter;
      };
      flow->Reflash();

      ASSERT_TRUE(clickedAt);
      EXPECT_EQ(flow->outcome(), FlowOutcome::kCancelled);
      EXPECT_LE(clock.Now() - *clickAt, Millis(1000));  // from the click, not from its handling
      EXPECT_EQ(unit->requests().size(), sentBeforeCancel);  // nothing after the click
      EXPECT_EQ(flow->passes(), 1);
      EXPECT_EQ(label1, (std::vector<std::string>{texts::kDownloadCancelled}));
      ASSERT_EQ(dialogs.messages.size(), 1u);
      EXPECT_NE(dialogs.messages[0].find("stays in its boot firmware"), std::string::npos);
      EXPECT_NE(dialogs.messages[0].find("new update"), std::string::npos);
      EXPECT_FALSE(flow->form().CancelButton.visible);
      EXPECT_TRUE(flow->form().Button1.enabled);
    }
}

TEST_F(ReflashFlowTest, TheButtonIsDisabledWhileAnUpdateRuns) {
  Start("at 0 bootmode\n");
  std::vector<bool> enabled;
  onChange = [&] {
    // Samples the button only while an update runs; every sample must be disabled, and the button
    // must be enabled again once the update has ended.
    if (flow->running()) enabled.push_back(flow->form().Button1.enabled);
  };
  flow->Reflash();
  ASSERT_FALSE(enabled.empty());
  EXPECT_TRUE(std::none_of(enabled.begin(), enabled.end(), [](bool e) { return e; }));
  EXPECT_TRUE(flow->form().Button1.enabled);
}

TEST_F(ReflashFlowTest, ASecondUpdateSendsNothingOfTheFirstFile) {
  Start("at 0 bootmode\n");
  flow->Reflash();
  ASSERT_EQ(flow->outcome(), FlowOutcome::kSucceeded);
  ExpectFlashHoldsTheProgram();
  clock.AdvanceBy(Millis(2000));  // back in its normal firmware
  // The unit is put back into boot mode, so the second update needs no boot command.
  unit->EnterBootMode();

  // 144 bytes: three blocks, the last one 16 bytes of data and 48 of fill.
  std::vector<std::string> records;
  // Nine records of 16 bytes, from 0x0800 up to 0x0880, make 144 bytes, each record counting up
  // from 0xA0.
  for (uint16_t a = 0x0800; a < 0x0890; a += 16)
    records.push_back(Record(a, 0, Counting(16, 0xA0)));
  // These two records place bytes outside the program's run; the result note checked below reports
  // them as left out.
  records.push_back(Record(0, 4, {0x00, 0x30}));
  records.push_back(Record(0, 0, {0x3F, 0x00}));
  records.push_back(EndRecord());
  chooser.path = WriteFile("short.kfw", Kfw(records));
  dialogs.choiceAnswers = {0};
  label1.clear();
  flow->Reflash();
  ASSERT_EQ(flow->outcome(), FlowOutcome::kSucceeded);
  // 144 / 64 = 2.25, so 3 blocks.
  EXPECT_EQ(flow->form().ProgressBar1.max, 3);  // rounded up
  EXPECT_EQ(flow->form().ProgressBar1.position, 3);
  const auto& flash = unit->bootFirmware().flash();
  // The byte at offset 143 is the last byte of the ninth record: 0xA0 + 15.
  EXPECT_EQ(flash[0x0800 + 143], static_cast<uint8_t>(0xA0 + 15));
  // The remaining 48 bytes of the third block, offsets 144 to 191, must hold the 0x00 fill, not
  // data left from the first file.
  EXPECT_TRUE(std::all_of(flash.begin() + 0x0800 + 144, flash.begin() + 0x0800 + 192,
                          [](uint8_t b) { return b == 0x00; }));
  EXPECT_TRUE(flow->form().ResultNote.visible);
  EXPECT_NE(flow->form().ResultNote.caption.find("the configuration area"), std::string::npos);
}

TEST_F(ReflashFlowTest, ASecondStartDuringAnUpdateDoesNothing) {
  Start("at 0 bootmode\n");
  onChange = [&] {
    // Calling Reflash again at block 5 from inside the hook must return without asking for a file
    // or sending anything, so the total stays at 64 blocks.
    if (flow->progress().blockNumber == 5) flow->Reflash();
  };
  flow->Reflash();
  EXPECT_EQ(flow->outcome(), FlowOutcome::kSucceeded);
  EXPECT_EQ(chooser.asked.size(), 1u);
  EXPECT_EQ(Count(IsProgramBlock), 64u);
}

TEST_F(ReflashFlowTest, NothingIsSentWhenTheClickEndsBeforeThePass) {
  std::string damaged = Program4kKfw();
  // Position of the third newline; the character just before it is flipped between '0' and '1', so
  // the third line's checksum no longer matches.
  const size_t third = damaged.find('\n', damaged.find('\n', damaged.find('\n') + 1) + 1);
  damaged[third - 1] = damaged[third - 1] == '0' ? '1' : '0';  // checksum of line 3
  std::string changedFirst = Program4kKfw();
  // Flips the low bit of a character in the first data record's data field, which the flow reports
  // as a failed check of the file as made.
  changedFirst[changedFirst.find(":10") + 10] ^= 0x01;

  // A jump from 0x0800 to 0x0900 with nothing between: the flow refuses it rather than filling the
  // gap.
  std::vector<std::string> gap{Record(0x0800, 0, Counting(16, 0)),
                               Record(0x0900, 0, Counting(16, 0)), EndRecord()};
  struct Case {
    const char* name;
    std::optional<std::string> fileText;  // nothing: a path that cannot be opened
    bool answerOk;
    FlowOutcome outcome;
    const char* message;  // empty: no message
  };
  const Case cases[] = {
      {"warning cancelled", Program4kKfw(), false, FlowOutcome::kWarningDeclined, ""},
      {"check fails", changedFirst, true, FlowOutcome::kCheckFailed, "changed after it was made"},
      {"an Intel HEX file", HexFixture("contiguous_objcopy.hex"), true, FlowOutcome::kCheckFailed,
       "an Intel HEX file, not a firmware file (.kfw); make a firmware file from it with mkkfw"},
      {"damaged record", damaged, true, FlowOutcome::kFileRefused, "line 3: the checksum"},
      {"a gap", Kfw(gap), true, FlowOutcome::kFileRefused,
       "line 3: the data for 0900 would be sent to 0810"},
      {"cannot be opened", std::nullopt, true, FlowOutcome::kCannotOpen,
       "cannot be opened. Choose again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    label1.clear();
    // The folder "none" is never created, so the path cannot be opened.
    chooser.path = c.fileText ? WriteFile("case.kfw", *c.fileText) : (files / "none/x").string();
    dialogs.choiceAnswers = {c.answerOk ? 0 : 1};
    dialogs.messages.clear();
    // Discards the requests sent while locating the unit, so that an empty list proves the case
    // ended before any block.
    unit->ClearRequests();
    flow->Reflash();
    EXPECT_EQ(flow->outcome(), c.outcome);
    EXPECT_TRUE(unit->requests().empty());
    EXPECT_EQ(flow->form().ProgressBar1.position, 0);
    EXPECT_TRUE(label1.empty());
    // An empty message string stands for "no dialog expected".
    if (*c.message == '\0') {
      EXPECT_TRUE(dialogs.messages.empty());
    } else {
      ASSERT_EQ(dialogs.messages.size(), 1u);
      EXPECT_NE(dialogs.messages[0].find(c.message), std::string::npos) << dialogs.messages[0];
    }
  }
}

TEST_F(ReflashFlowTest, WithoutAUnitTheWindowGivesTheDiagnosisAndAsksForNoFile) {
  // The unit is unplugged from the start. The hint must begin with the link's own diagnosis, and
  // Reflash must show it after the no-device text without asking for a file.
  Start("at 0 unplug\n");
  EXPECT_EQ(flow->form().caption, texts::kCaptionNoDevice);
  const std::string why = link->ConnectProblem();
  ASSERT_FALSE(why.empty());
  EXPECT_EQ(flow->form().Hint.caption.rfind(why, 0), 0u) << flow->form().Hint.caption;
  flow->Reflash();
  EXPECT_EQ(dialogs.messages,
            (std::vector<std::string>{std::string(texts::kNoDevice) + "\n\n" + why}));
  EXPECT_TRUE(chooser.asked.empty());
}

// Counts the packets the transfers that went through carried, both ways, by the bus model: the
// data packets and the short one that ends each transfer.
class PacketCount final : public usb::UsbBackend {
 public:
  explicit PacketCount(usb::UsbBackend& port) : port_(port) {}
  usb::UsbStatus Init(const usb::DeviceMatch& match, usb::UsbEventSink& sink) override {
    return port_.Init(match, sink);
  }
  void Uninit() override { port_.Uninit(); }
  usb::UsbStatus SetInterface(usb::DeviceHandle device, uint32_t interfaceNumber,
                              uint32_t alternateSetting) override {
    return port_.SetInterface(device, interfaceNumber, alternateSetting);
  }
  usb::UsbStatus Transfer(usb::DeviceHandle device, uint8_t pipe, std::span<uint8_t> buffer,
                          uint32_t& transferred, uint32_t timeoutMs) override {
    const usb::UsbStatus status = port_.Transfer(device, pipe, buffer, transferred, timeoutMs);
    // Counts only successful transfers, as transferred / 64 full packets plus one for the short
    // end: 64 bytes count 2, 10 bytes count 1.
    if (status == usb::kStatusSuccess) packets += transferred / 64 + 1;
    return status;
  }
  usb::UsbStatus ResetPipe(usb::DeviceHandle device, uint8_t pipe) override {
    return port_.ResetPipe(device, pipe);
  }
  size_t packets = 0;

 private:
  usb::UsbBackend& port_;
};

TEST(ReflashOnTheBus, WithBusTimingEveryNineteenPacketsTakeAFrameAndWithoutItNoTime) {
  glacien::testing::TempDir files;
  const std::string path = (files / "program_4k.kfw").string();
  std::ofstream(path, std::ios::binary) << Program4kKfw();
  // The same update of 64 blocks without and with the bus's timing.
  std::vector<Millis> took;
  size_t packets = 0;
  for (const bool busTiming : {false, true}) {
    SCOPED_TRACE(busTiming);
    // Everything is rebuilt for each run, so bus timing is the only difference between the two
    // runs.
    ManualClock clock;
    glacien::testing::RecordingDialogs dialogs;
    dialogs.choiceAnswers = {0};
    FixedChooser chooser;
    chooser.path = path;
    sim::SimUnit unit;
    unit.EnterBootMode();
    sim::SimBackend backend(unit, clock, clock);
    if (busTiming) backend.SetBusTiming(true);
    PacketCount counted(backend);
    usb::UsbLink link(counted, clock, dialogs, usb::UsbLink::Flavor::kUpdater);
    ReflashFlow flow(link, clock, dialogs, chooser);
    flow.OpenLocateClick();
    const Millis start = clock.Now();
    // Reset after locating the unit, so only the update's transfers are counted.
    counted.packets = 0;
    flow.Reflash();
    ASSERT_EQ(flow.outcome(), FlowOutcome::kSucceeded);
    took.push_back(clock.Now() - start);
    // Keeps the count from the last, timed run.
    packets = counted.packets;
  }
  // Each block is two packets out and two back.
  EXPECT_GE(packets, 64u * 4);
  // All of it in one stretch of the bus, frame after full frame.
  const double frames = static_cast<double>(packets) / sim::SimBackend::kPacketsPerFrame;
  // Comparing the extra milliseconds with the frame count means the model charges one millisecond
  // per frame; a tolerance of 1.5 allows for a part-filled frame at each end.
  EXPECT_NEAR(static_cast<double>((took[1] - took[0]).count()), frames, 1.5)
      << packets << " packets";
}

}  // namespace
}  // namespace glacien::reflash
