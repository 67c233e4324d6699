// The reflash window on Qt's offscreen platform, with the whole flow behind it on the simulated
// unit in virtual time: what a person sees and clicks.
#include "reflash/ui/reflash_window.h"
#include "reflash/ui/terminal_front_end.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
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
using glacien::testing::RecordingDialogs;
using glacien::testing::TempDir;

// Returns the same path on every call and counts the calls, so a test can check that the file was
// asked for once.
class FileInTempDir final : public FirmwareFileChooser {
 public:
  std::optional<std::string> ChooseFile(const std::string&, const std::string&) override {
    ++asked;
    return path;
  }
  std::string ChooseAgainHint() const override { return "Choose another file."; }
  std::string path;
  int asked = 0;
};

// The colour a label's style sheet sets, or an invalid one.
QColor StyleColour(const QLabel* label) {
  const QString sheet = label->styleSheet();
  // Takes the first '#' and the seven characters from it as a #rrggbb colour. A sheet without '#'
  // gives an invalid QColor, which compares unequal to any tone colour.
  const int at = sheet.indexOf('#');
  return at < 0 ? QColor() : QColor(sheet.mid(at, 7));
}

class ReflashWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chooser.path = (files / "firmware.kfw").string();
    const auto made = mkkfw::MakeKfw(HexFixture("contiguous_objcopy.hex"), "Do not unplug.");
    ASSERT_TRUE(made.ok) << made.error;
    std::ofstream(chooser.path, std::ios::binary) << made.kfw;
    dialogs.choiceAnswers = {0};
    // Each form change is rendered into the window first and then handed to the test's hook, so
    // the hook sees the widgets as they now stand.
    flow.onFormChanged = [this] {
      if (window) window->Render();
      if (onChange) onChange();
    };
    // The unit is located before the window is built, so the window's first render already shows
    // it found; processEvents lets show() take effect before any test runs.
    flow.OpenLocateClick();
    window = std::make_unique<ReflashWindow>(flow);
    window->show();
    QApplication::processEvents();
  }
  template <typename T>
  T* Find(const char* name) {
    // A missing widget is reported as a failure but null is still returned, so callers check the
    // pointer before using it.
    T* found = window->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  void Click(const char* button) {
    QPushButton* b = Find<QPushButton>(button);
    // A hidden or disabled button fails the test here, instead of the click being silently
    // ignored.
    ASSERT_TRUE(b && b->isVisible() && b->isEnabled()) << button;
    QTest::mouseClick(b, Qt::LeftButton);
  }

  TempDir files;
  ManualClock clock;
  RecordingDialogs dialogs;
  FileInTempDir chooser;
  sim::SimUnit unit;
  sim::SimBackend backend{unit, clock, clock};
  usb::UsbLink link{backend, clock, dialogs, usb::UsbLink::Flavor::kUpdater};
  ReflashFlow flow{link, clock, dialogs, chooser};
  // Declared last among the flow's users, so the window is destroyed before the flow it renders.
  std::unique_ptr<ReflashWindow> window;
  std::function<void()> onChange;
};

TEST_F(ReflashWindowTest, AClickChoosesTheFileWarnsShowsProgressAndSucceeds) {
  auto* button = Find<QPushButton>("Button1");
  auto* hint = Find<QLabel>("Hint");
  auto* label1 = Find<QLabel>("Label1");
  auto* label2 = Find<QLabel>("Label2");
  auto* bar = Find<QProgressBar>("ProgressBar1");
  auto* cancel = Find<QPushButton>("CancelButton");
  ASSERT_TRUE(button && hint && label1 && label2 && bar && cancel);
  EXPECT_EQ(window->windowTitle(), texts::kCaptionDeviceFound);
  EXPECT_EQ(button->text(), "Reflash");
  EXPECT_TRUE(hint->isVisible());
  // The hint's height covers what its text needs at its current width, so no line is cut off.
  EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));  // the whole hint shows

  struct Seen {
    QString progress;
    int value, maximum;
    bool buttonEnabled, cancelShown;
  };
  std::vector<Seen> seen;
  onChange = [&] {
    if (label2->isVisible() && label2->text().startsWith("Block") &&
        (seen.empty() || seen.back().progress != label2->text()))
      seen.push_back({label2->text(), bar->value(), bar->maximum(), button->isEnabled(),
                      cancel->isVisible() && cancel->isEnabled()});
  };
  // The whole update runs in virtual time within this click, so the results are checked straight
  // after it returns.
  Click("Button1");

  EXPECT_EQ(chooser.asked, 1);
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0], "Warning:  Do not unplug.\n");
  ASSERT_GE(seen.size(), 11u);
  EXPECT_EQ(seen[0].progress, "Block 0 of 64 (0 %)");
  // 10 * 100 / 64 = 15.6, shown as 15.
  EXPECT_EQ(seen[10].progress, "Block 10 of 64 (15 %)");
  EXPECT_EQ(seen[10].value, 10);
  EXPECT_EQ(seen[10].maximum, 64);
  EXPECT_FALSE(seen[10].buttonEnabled);
  EXPECT_TRUE(seen[10].cancelShown);

  EXPECT_TRUE(label1->isVisible());
  EXPECT_EQ(label1->text(), texts::kDownloadSucceeded);
  // The expected colour is derived from the window's own background, as ToneColour adapts to it.
  EXPECT_EQ(StyleColour(label1),
            ToneColour(Tone::kSuccess, window->palette().color(QPalette::Window)));
  EXPECT_FALSE(label2->isVisible());
  EXPECT_EQ(bar->value(), 64);
  EXPECT_TRUE(button->isEnabled());
  EXPECT_FALSE(cancel->isVisible());
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ReflashWindowTest, ACancelInMidPassEndsTheUpdateAndSaysWhereTheUnitIs) {
  size_t sentAtCancel = 0;
  onChange = [&] {
    // Acts once, at block 5, from inside the form-change hook, so Cancel is clicked while the
    // update is still running.
    if (flow.progress().blockNumber == 5 && sentAtCancel == 0) {
      // The unit stops answering; the click has to get through all the same.
      unit.InjectFault(sim::FaultKind::kNoReply, 1000);
      sentAtCancel = unit.requests().size();
      Click("CancelButton");
    }
  };
  Click("Button1");

  EXPECT_EQ(flow.outcome(), FlowOutcome::kCancelled);
  // Allows at most one request beyond the count taken at the click.
  EXPECT_LE(unit.requests().size(), sentAtCancel + 1);
  auto* label1 = Find<QLabel>("Label1");
  EXPECT_TRUE(label1->isVisible());
  EXPECT_EQ(label1->text(), texts::kDownloadCancelled);
  EXPECT_EQ(StyleColour(label1),
            ToneColour(Tone::kFailure, window->palette().color(QPalette::Window)));
  EXPECT_EQ(Find<QProgressBar>("ProgressBar1")->value(), 0);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_NE(dialogs.messages[0].find("stays in its boot firmware"), std::string::npos);
  EXPECT_TRUE(Find<QPushButton>("Button1")->isEnabled());
  // After the longer result text, the window is still no narrower than its contents need.
  EXPECT_GE(window->width(), window->minimumSizeHint().width());
}

// WCAG contrast of two colours.
double Contrast(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    auto channel = [](double v) {
      // Linearizes a 0 to 1 channel value; values at or below 0.03928 are scaled linearly.
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  // The ratio runs from 1 for equal colours to 21 for black on white: (1 + 0.05) / (0 + 0.05) =
  // 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ReflashWindowLook, ResultsAreReadableOnLightAndDarkThemes) {
  // Fusion's light and dark windows, and the extremes.
  for (const char* background : {"#efefef", "#ffffff", "#353535", "#202020", "#000000"}) {
    SCOPED_TRACE(background);
    for (const Tone tone : {Tone::kSuccess, Tone::kFailure}) {
      const QColor colour = ToneColour(tone, QColor(background));
      // 4.5:1 is what body text needs; the results are large, which needs only 3:1.
      EXPECT_GE(Contrast(colour, QColor(background)), 4.5) << colour.name().toStdString();
    }
  }
  // Besides contrast, the hue must read right: success is greener than it is red on white, and
  // failure redder than it is green.
  EXPECT_GT(ToneColour(Tone::kSuccess, Qt::white).green(),
            ToneColour(Tone::kSuccess, Qt::white).red());
  EXPECT_GT(ToneColour(Tone::kFailure, Qt::white).red(),
            ToneColour(Tone::kFailure, Qt::white).green());
}

TEST(ReflashWindowLook, TheFileDialogOpensInDownloadsOrHome) {
  TempDir home;
  // The variables are saved and restored at the end, because the fake home and config folder would
  // otherwise leak into later tests.
  const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", QByteArray::fromStdString(home.path().string()));
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home / ".config").string()));
  const QString homePath = QString::fromStdString(home.path().string());
  // With no Downloads folder the dialog starts in home; once the folder exists it starts there.
  EXPECT_EQ(QDir(FirmwareDialogFolder()), QDir(homePath));
  std::filesystem::create_directory(home / "Downloads");
  EXPECT_EQ(QDir(FirmwareDialogFolder()), QDir(homePath + "/Downloads"));
  EXPECT_STREQ(kFirmwareFilter, "Firmware files (*.kfw)");
  qputenv("HOME", oldHome);
  qputenv("XDG_CONFIG_HOME", oldConfig);
}

// The terminal's words: no window phrases, and the file's problem on standard error.
TEST(TerminalFrontEnd, AFileThatCannotBeUsedIsExplainedInTerminalWords) {
  TempDir files;
  glacien::testing::WriteFileBytes(files / "fw.hex", HexFixture("contiguous_objcopy.hex"));
  const struct {
    const char* name;
    std::string file;
    const char* says;
  } cases[] = {
      {"missing", (files / "missing.kfw").string(), "Check the path given to --file."},
      {"Intel HEX", (files / "fw.hex").string(), "make a firmware file from it with mkkfw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ManualClock clock;
    sim::SimUnit unit;
    sim::SimBackend backend{unit, clock, clock};
    std::istringstream in;
    std::ostringstream out, err;
    // One TerminalFrontEnd serves as both the dialogs and the chooser; the file's problem is
    // expected on err.
    TerminalFrontEnd front(c.file, true, in, out, err);
    usb::UsbLink link{backend, clock, front, usb::UsbLink::Flavor::kUpdater};
    ReflashFlow flow{link, clock, front, front};
    flow.OpenLocateClick();
    flow.Reflash();
    // Conclude turns both of these outcomes into exit status 1.
    EXPECT_EQ(front.Conclude(flow.outcome()), 1);
    EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    // The window's "choose again" hint must not appear in the terminal's words.
    EXPECT_EQ(err.str().find("Choose another file"), std::string::npos) << err.str();
    EXPECT_TRUE(unit.requests().empty());
  }
}

// Not a check and not in the test suite: scripts/screenshots runs it under Xvfb with
// GLACIEN_SCREENSHOT_DIR set, and it saves the window idle, during an update, after it and after
// a cancel.
TEST_F(ReflashWindowTest, Screenshots) {
  const QString folder = qEnvironmentVariable("GLACIEN_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "GLACIEN_SCREENSHOT_DIR is not set";
  QDir dir(folder);
  ASSERT_TRUE(dir.mkpath("."));
  auto save = [&](const char* name) {
    // Several passes of the event loop let the pending renders settle before the window is
    // grabbed.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    ASSERT_TRUE(window->grab().save(dir.filePath(QString("reflash-%1.png").arg(name))));
  };
  save("idle");
  onChange = [&] {
    // Saves once, at block 23 while the block caption shows; clearing onChange stops any later
    // save.
    if (flow.progress().blockNumber == 23 && flow.form().Label2.visible) {
      onChange = nullptr;
      save("progress");
    }
  };
  Click("Button1");
  save("success");

  // Three seconds bring the unit back into normal firmware, so the second update starts with the
  // boot command.
  clock.AdvanceBy(Millis(3000));  // back in its normal firmware
  // The warning is shown again for the second update and needs its own OK.
  dialogs.choiceAnswers = {0};
  onChange = [&] {
    if (flow.progress().blockNumber == 40) {
      onChange = nullptr;
      Click("CancelButton");
    }
  };
  Click("Button1");
  save("cancelled");
}

}  // namespace
}  // namespace glacien::reflash
