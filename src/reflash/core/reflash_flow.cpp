#include "reflash/core/reflash_flow.h"

#include <fstream>
#include <iterator>

#include "common/guard.h"
#include "common/utf8_path.h"

namespace glacien::reflash {

bool ReadFirmwareFile(const std::string& path, std::string& contents, std::string& problem) {
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  if (!in) {
    problem = "it cannot be opened";
    return false;
  }
  contents.clear();
  char chunk[4096];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    contents.append(chunk, static_cast<size_t>(in.gcount()));
    if (contents.size() > kMaxFileSize) {
      problem = "it is far larger than any firmware file";
      return false;
    }
  }
  if (in.bad()) {
    problem = "it cannot be read";
    return false;
  }
  return true;
}

ReflashFlow::ReflashFlow(usb::UsbLink& link, Clock& clock, Dialogs& dialogs,
                         FirmwareFileChooser& chooser, FlowOptions options)
    : link_(link),
      clock_(clock),
      dialogs_(dialogs),
      chooser_(chooser),
      options_(options),
      image_(std::make_unique<FirmwareImage>()),
      sender_(link, clock, *image_, form_, [this] { Changed(); }) {}

void ReflashFlow::Changed() {
  if (onFormChanged) onFormChanged();
}

void ReflashFlow::OpenLocateClick() {
  link_.UsbInstallDriver();
  form_.caption = link_.UsbConnect() ? texts::kCaptionDeviceFound : texts::kCaptionNoDevice;
  Changed();
}

void ReflashFlow::CancelButtonClick() {
  if (running_) cancelRequested_ = true;
}

void ReflashFlow::Button1Click() {
  // The passes pump events, so a second click can arrive inside a running update.
  if (running_) return;
  running_ = true;
  cancelRequested_ = false;
  passes_ = 0;
  outcome_ = FlowOutcome::kNotRun;
  Guarded(dialogs_, [this] { outcome_ = RunUpdate(); });
  running_ = false;
  form_.CancelButton.visible = false;
  form_.Label2.visible = false;
  Changed();
}

FlowOutcome ReflashFlow::RunUpdate() {
  form_.Label1.visible = false;
  Changed();
  if (!link_.deviceAttached()) {
    dialogs_.ShowMessage(texts::kNoDevice);
    return FlowOutcome::kNoDevice;
  }
  const auto path = chooser_.ChooseFile(texts::kFindFirmwareFile, texts::kFirmwareFileName);
  if (!path) return FlowOutcome::kNoFileChosen;
  form_.CancelButton.visible = true;
  Changed();
  return RunPasses(*path);
}

FlowOutcome ReflashFlow::RunPasses(const std::string& path) {
  bool firstPass = true;
  bool proceed = true;
  sender_.downloadFailed = true;
  while (sender_.downloadFailed) {
    if (passes_ > 0 && cancelRequested_) {
      dialogs_.ShowMessage(
          "The update was abandoned. The unit keeps its boot firmware until an update "
          "succeeds; click Reflash to try again.");
      return FlowOutcome::kCancelled;
    }
    if (options_.maxPasses > 0 && passes_ >= options_.maxPasses) {
      dialogs_.ShowMessage("The update failed " + std::to_string(passes_) +
                           " times and was given up. The unit keeps its boot firmware until an "
                           "update succeeds; check the USB cable and try again.");
      return FlowOutcome::kGaveUp;
    }
    form_.Label1.visible = false;
    form_.ProgressBar1.position = 0;
    sender_.downloadFailed = false;
    Changed();

    // The file is read afresh for every pass, as the check is made again each time.
    std::string contents;
    std::string problem;
    if (!ReadFirmwareFile(path, contents, problem)) {
      dialogs_.ShowMessage("The firmware file '" + path + "' cannot be used: " + problem +
                           ". Choose another file.");
      return FlowOutcome::kCannotOpen;
    }
    const std::vector<FileLine> lines = SplitLines(contents);
    const auto warning = CheckFirmwareHeader(lines);
    if (!warning) return FlowOutcome::kCheckFailed;
    if (firstPass)
      proceed = dialogs_.Choose(texts::kWarning, *warning, {texts::kOk, texts::kCancel}) == 0;
    if (!proceed) return FlowOutcome::kWarningDeclined;
    firstPass = false;
    if (const auto bad = LoadFirmwareImage(lines, *image_)) {
      dialogs_.ShowMessage("The firmware file '" + path + "' is damaged and was not sent: line " +
                           std::to_string(bad->line) + ": " + bad->what +
                           ". Get the file again from its source.");
      return FlowOutcome::kFileRefused;
    }

    sender_.loadingActive = true;
    sender_.packetCount = 0;
    form_.ProgressBar1.min = 0;
    form_.ProgressBar1.max = static_cast<int>(image_->dataLength / block::kDataSize);
    Changed();

    if (sender_.QueryBootMode() != kBootModeMarker) {
      sender_.GoBootClick();
      if (!WaitForBootFirmware()) {
        if (cancelRequested_) {
          dialogs_.ShowMessage("The update was abandoned before anything was sent.");
          return FlowOutcome::kCancelled;
        }
        dialogs_.ShowMessage("The unit did not come back in its boot mode within " +
                             std::to_string(options_.reattachLimit.count() / 1000) +
                             " s. Unplug it, plug it in again and click Reflash to try again.");
        return FlowOutcome::kUnitDidNotReturn;
      }
    }

    ++passes_;
    form_.Label2.visible = true;
    Changed();
    sender_.LoadClick();
    form_.Label1.visible = true;
    if (!sender_.downloadFailed) {
      form_.Label1.caption = texts::kDownloadSucceeded;
      sender_.EndClick();
    } else {
      form_.Label1.caption = texts::kDownloadFailed;
    }
    form_.Label2.visible = false;
    Changed();
  }
  return FlowOutcome::kSucceeded;
}

bool ReflashFlow::WaitForBootFirmware() {
  const Millis start = clock_.Now();
  clock_.Sleep(kAfterBootCommand);
  while (!link_.deviceAttached()) {
    if (cancelRequested_ || clock_.Now() - start >= options_.reattachLimit) return false;
    clock_.ProcessPendingEvents();
    clock_.Sleep(kReattachPollStep);
  }
  return true;
}

}  // namespace glacien::reflash
