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
#include "tools/mkkfw/make_kfw.h"

namespace glacien::reflash {
namespace {

using namespace testing;

class FixedChooser final : public FirmwareFileChooser {
 public:
  std::optional<std::string> ChooseFile(const std::string& title,
                                        const std::string& fileName) override {
    asked.push_back(title + " " + fileName);
    return path;
  }
  std::optional<std::string> path;
  std::vector<std::string> asked;
};

std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The firmware file of program_4k.bin at 0x0800, made by mkkfw from objcopy's HEX file.
std::string Program4kKfw() {
  const auto made = mkkfw::MakeKfw(HexFixture("contiguous_objcopy.hex"), "Do not unplug.");
  EXPECT_TRUE(made.ok) << made.error;
  return made.kfw;
}

bool IsProgramBlock(const std::vector<uint8_t>& r) {
  return r.size() == kBootBlockSize && r[block::kCommand] == kCommandProgram;
}
bool IsCommand(const std::vector<uint8_t>& r, uint8_t command) {
  return r.size() == kBootBlockSize && r[block::kCommand] == command;
}

class ReflashFlowTest : public ::testing::Test {
 protected:
  void Start(const std::string& scenario = "", FlowOptions options = {}) {
    flow.reset();
    link.reset();
    backend.reset();
    std::istringstream in(scenario);
    unit = std::make_unique<sim::SimUnit>(sim::ParseScenario(in, "test"));
    backend = std::make_unique<sim::SimBackend>(*unit, clock, clock);
    link = std::make_unique<usb::UsbLink>(*backend, clock, dialogs, usb::UsbLink::Flavor::kUpdater);
    flow = std::make_unique<ReflashFlow>(*link, clock, dialogs, chooser, options);
    flow->onFormChanged = [this] {
      const ReflashForm& f = flow->form();
      if (f.Label1.visible && (label1.empty() || label1.back() != f.Label1.caption))
        label1.push_back(f.Label1.caption);
      if (f.Label2.visible && f.Label2.caption.rfind(texts::kPacketNr, 0) == 0 &&
          (label2.empty() || label2.back() != f.Label2.caption))
        label2.push_back(f.Label2.caption);
      if (onChange) onChange();
    };
    flow->OpenLocateClick();
    chooser.path = WriteFile("program_4k.kfw", Program4kKfw());
    dialogs.choiceAnswers = {0};  // OK to the warning
  }
  size_t Count(bool (*match)(const std::vector<uint8_t>&)) const {
    const auto& r = unit->requests();
    return static_cast<size_t>(std::count_if(r.begin(), r.end(), match));
  }
  size_t Commands(uint8_t command) const {
    const auto& r = unit->requests();
    return static_cast<size_t>(
        std::count_if(r.begin(), r.end(), [&](const auto& q) { return IsCommand(q, command); }));
  }
  bool BootCommandSent() const {
    const auto& r = unit->requests();
    return std::find(r.begin(), r.end(), std::vector<uint8_t>{0x01, 0xBD, 0x04}) != r.end();
  }
  void ExpectFlashHoldsTheProgram() const {
    const auto program = Binary("program_4k.bin");
    const auto& flash = unit->bootFirmware().flash();
    EXPECT_TRUE(std::equal(program.begin(), program.end(), flash.begin() + 0x0800));
  }

  ManualClock clock;
  glacien::testing::RecordingDialogs dialogs;
  FixedChooser chooser;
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
  flow->Button1Click();

  EXPECT_EQ(flow->outcome(), FlowOutcome::kSucceeded);
  EXPECT_FALSE(BootCommandSent());
  ExpectFlashHoldsTheProgram();
  EXPECT_EQ(chooser.asked, (std::vector<std::string>{"Find Firmware file *.kfw"}));
  EXPECT_EQ(flow->form().ProgressBar1.max, 64);
  EXPECT_EQ(flow->form().ProgressBar1.position, 64);
  ASSERT_GT(label2.size(), 11u);
  EXPECT_EQ(label2[10], "Packet nr = 00A");  // the eleventh block
  EXPECT_EQ(label1, (std::vector<std::string>{texts::kDownloadSucceeded}));
  EXPECT_EQ(Commands(kCommandEnd), 1u);

  // The end command restarts the unit into its normal firmware.
  clock.AdvanceBy(Millis(2000));
  EXPECT_FALSE(unit->bootMode());
  EXPECT_TRUE(link->deviceAttached());
}

TEST_F(ReflashFlowTest, AUnitInNormalModeIsSentToItsBootFirmwareAndFollowedBack) {
  Start();
  const Millis before = clock.Now();
  flow->Button1Click();

  EXPECT_EQ(flow->outcome(), FlowOutcome::kSucceeded);
  EXPECT_TRUE(BootCommandSent());
  EXPECT_GE(clock.Now() - before, kAfterBootCommand);
  EXPECT_EQ(flow->passes(), 1);
  ExpectFlashHoldsTheProgram();
}

TEST_F(ReflashFlowTest, AFailedPassIsRepeatedWithoutAskingAgain) {
  Start("at 0 bootmode\nat 0 refuse-blocks 11\n");
  flow->Button1Click();

  EXPECT_EQ(flow->outcome(), FlowOutcome::kSucceeded);
  EXPECT_EQ(flow->passes(), 2);
  EXPECT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(label1, (std::vector<std::string>{texts::kDownloadFailed, texts::kDownloadSucceeded}));
  EXPECT_EQ(Commands(kCommandEnd), 1u);
  EXPECT_EQ(Commands(kCommandReset), 1u);
  // The first block was tried 11 times, then the reset came and the pass went on.
  const auto& r = unit->requests();
  auto it = std::find_if(r.begin(), r.end(), IsProgramBlock);
  for (int i = 0; i < 11; ++i, ++it) ASSERT_EQ((*it)[block::kAddressLow], 0x00) << i;
  EXPECT_TRUE(IsCommand(*it++, kCommandReset));
  EXPECT_EQ((*it)[block::kAddressLow], 0x40);
  ExpectFlashHoldsTheProgram();
}

TEST_F(ReflashFlowTest, AUnitThatNeverComesBackEndsTheWaitAfterThirtySeconds) {
  Start();
  unit->SetRestartDelay(std::nullopt);
  const Millis before = clock.Now();
  flow->Button1Click();

  EXPECT_EQ(flow->outcome(), FlowOutcome::kUnitDidNotReturn);
  EXPECT_GE(clock.Now() - before, kReattachLimit);
  EXPECT_LT(clock.Now() - before, kReattachLimit + Millis(100));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_NE(dialogs.messages[0].find("within 30 s"), std::string::npos);
  EXPECT_EQ(Count(IsProgramBlock), 0u);
  EXPECT_FALSE(flow->form().Label1.visible);
}

TEST_F(ReflashFlowTest, AnUnplugDuringThePassIsFollowedByANewPassOnceTheUnitIsBack) {
  Start("at 0 bootmode\n");
  std::unique_ptr<Timer> replug;
  onChange = [&] {
    if (flow->sender().packetCount != 10 || replug) return;
    unit->Unplug();
    replug = clock.CreateTimer([&] {
      replug->SetEnabled(false);
      unit->Plug();
      backend->Sync();
    });
    replug->SetInterval(Millis(5000));
    replug->SetEnabled(true);
  };
  flow->Button1Click();

  EXPECT_EQ(flow->outcome(), FlowOutcome::kSucceeded);
  EXPECT_EQ(flow->passes(), 2);
  EXPECT_EQ(label1, (std::vector<std::string>{texts::kDownloadFailed, texts::kDownloadSucceeded}));
  ExpectFlashHoldsTheProgram();
}

TEST_F(ReflashFlowTest, TheUserCanStopTheRepeats) {
  // In the terminal: a limit on the passes.
  Start("at 0 bootmode\nat 0 refuse-blocks 100000\n", FlowOptions{2});
  flow->Button1Click();
  EXPECT_EQ(flow->outcome(), FlowOutcome::kGaveUp);
  EXPECT_EQ(flow->passes(), 2);
  EXPECT_EQ(Commands(kCommandEnd), 0u);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_NE(dialogs.messages[0].find("failed 2 times"), std::string::npos);

  // In the window: Cancel during a pass ends the update after it.
  Start("at 0 bootmode\nat 0 refuse-blocks 100000\n");
  dialogs.messages.clear();
  onChange = [&] {
    if (flow->sender().packetCount == 3) flow->CancelButtonClick();
  };
  flow->Button1Click();
  EXPECT_EQ(flow->outcome(), FlowOutcome::kCancelled);
  EXPECT_EQ(flow->passes(), 1);
  EXPECT_EQ(dialogs.messages.size(), 1u);
  EXPECT_FALSE(flow->form().CancelButton.visible);
}

TEST_F(ReflashFlowTest, ASecondClickDuringAnUpdateDoesNothing) {
  Start("at 0 bootmode\n");
  onChange = [&] {
    if (flow->sender().packetCount == 5) flow->Button1Click();
  };
  flow->Button1Click();
  EXPECT_EQ(flow->outcome(), FlowOutcome::kSucceeded);
  EXPECT_EQ(chooser.asked.size(), 1u);
  EXPECT_EQ(Count(IsProgramBlock), 64u);
}

TEST_F(ReflashFlowTest, NothingIsSentWhenTheClickEndsBeforeThePass) {
  std::string damaged = Program4kKfw();
  const size_t third = damaged.find('\n', damaged.find('\n', damaged.find('\n') + 1) + 1);
  damaged[third - 1] = damaged[third - 1] == '0' ? '1' : '0';  // checksum of line 3
  std::string changedFirst = Program4kKfw();
  changedFirst[changedFirst.find(":10") + 10] ^= 0x01;

  struct Case {
    const char* name;
    std::optional<std::string> fileText;  // nothing: a path that cannot be opened
    bool answerOk;
    FlowOutcome outcome;
    const char* message;  // empty: no message
  };
  const Case cases[] = {
      {"warning cancelled", Program4kKfw(), false, FlowOutcome::kWarningDeclined, ""},
      {"check fails", changedFirst, true, FlowOutcome::kCheckFailed, ""},
      {"damaged record", damaged, true, FlowOutcome::kFileRefused, "line 3: the checksum"},
      {"cannot be opened", std::nullopt, true, FlowOutcome::kCannotOpen, "cannot be opened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    label1.clear();
    chooser.path =
        c.fileText ? WriteFile("case.kfw", *c.fileText) : ::testing::TempDir() + "none/x";
    dialogs.choiceAnswers = {c.answerOk ? 0 : 1};
    dialogs.messages.clear();
    unit->ClearRequests();
    flow->Button1Click();
    EXPECT_EQ(flow->outcome(), c.outcome);
    EXPECT_TRUE(unit->requests().empty());
    EXPECT_EQ(flow->form().ProgressBar1.position, 0);
    EXPECT_TRUE(label1.empty());
    if (*c.message == '\0') {
      EXPECT_TRUE(dialogs.messages.empty());
    } else {
      ASSERT_EQ(dialogs.messages.size(), 1u);
      EXPECT_NE(dialogs.messages[0].find(c.message), std::string::npos) << dialogs.messages[0];
    }
  }
}

TEST_F(ReflashFlowTest, WithoutAUnitTheClickSaysSoAndAsksForNoFile) {
  Start("at 0 unplug\n");
  EXPECT_EQ(flow->form().caption, texts::kCaptionNoDevice);
  flow->Button1Click();
  EXPECT_EQ(dialogs.messages, (std::vector<std::string>{texts::kNoDevice}));
  EXPECT_TRUE(chooser.asked.empty());
}

}  // namespace
}  // namespace glacien::reflash
