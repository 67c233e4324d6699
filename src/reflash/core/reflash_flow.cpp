/*
 * Runs the update behind the program's window. A click goes through Begin, RunGuarded and Finish,
 * either on the calling thread or handed to a worker. RunUpdate checks for the unit and asks for a
 * file, and RunPasses repeats passes until the sender reports success, a pass limit is reached or
 * a cancel arrives. Each pass re-reads and re-checks the file, loads the image, brings the unit
 * into its boot firmware when needed, sends the blocks and, on success, the end command. The
 * running thread writes the form, and every change copies it under a mutex for a window on another
 * thread.
 */
#include "reflash/core/reflash_flow.h"

#include <fstream>
#include <iterator>

#include "common/guard.h"
#include "common/utf8_path.h"

namespace glacien::reflash {

std::string ProgressText(int block, int blocks) {
  // The percentage is an integer that rounds down: block 3 of 8 gives 300 / 8 = 37. With no blocks
  // it gives 0 instead of dividing by zero.
  const int percent = blocks > 0 ? block * 100 / blocks : 0;
  return std::string(texts::kBlock) + std::to_string(block) + texts::kOf + std::to_string(blocks) +
         " (" + std::to_string(percent) + " %)";
}

bool ReadFirmwareFile(const std::string& path, std::string& contents, std::string& problem) {
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  if (!in) {
    problem = "it cannot be opened";
    return false;
  }
  contents.clear();
  char chunk[4096];
  // On the last partial chunk the read fails, but gcount still holds its length, so that chunk is
  // appended before the loop ends. The size test after each chunk stops the read at most one chunk
  // past kMaxFileSize.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    contents.append(chunk, static_cast<size_t>(in.gcount()));
    if (contents.size() > kMaxFileSize) {
      problem = "it is far larger than any firmware file";
      return false;
    }
  }
  // Reaching the end of the file sets failbit but not badbit, so only a real read error is
  // reported here.
  if (in.bad()) {
    problem = "it cannot be read";
    return false;
  }
  return true;
}

namespace {

// Appended to a message whenever the unit may have been left in its boot firmware.
constexpr const char* kStaysInBoot =
    " The unit stays in its boot firmware until an update succeeds: start a new update to bring "
    "it back.";

}  // namespace

// image_ is declared before sender_, so it is built first and sender_ is given an image that
// already exists.
ReflashFlow::ReflashFlow(usb::UsbLink& link, Clock& clock, Dialogs& dialogs,
                         FirmwareFileChooser& chooser, FlowOptions options)
    : link_(link),
      clock_(clock),
      dialogs_(dialogs),
      chooser_(chooser),
      options_(options),
      published_(form_),
      image_(std::make_unique<FirmwareImage>()),
      sender_(link, clock, *image_) {
  // These callbacks run on whichever thread runs the pass. progress writes the form and publishes
  // it; outcome records how the pass ended, which RunPasses reads.
  sender_.cancelled = [this] { return Cancelled(); };
  sender_.progress = [this](const BlockProgress& at) {
    progress_ = at;
    form_.Label2.caption = ProgressText(at.blockNumber, at.blockCount);
    form_.ProgressBar1.position = at.blockNumber;
    Changed();
  };
  sender_.outcome = [this](PassOutcome passOutcome) { passOutcome_ = passOutcome; };
}

void ReflashFlow::Changed() {
  {
    // onFormChanged is called after the lock is released, so a handler may call PublishedForm,
    // which takes the same non-recursive mutex.
    std::lock_guard lock(publishedMutex_);
    published_ = form_;
  }
  if (onFormChanged) onFormChanged();
}

ReflashForm ReflashFlow::PublishedForm() const {
  std::lock_guard lock(publishedMutex_);
  return published_;
}

void ReflashFlow::OpenLocateClick() {
  link_.UsbInstallDriver();
  const bool found = link_.UsbConnect();
  form_.caption = found ? texts::kCaptionDeviceFound : texts::kCaptionNoDevice;
  // Access denied or a busy unit is worth more than "not found".
  form_.Hint.caption =
      found ? texts::kIdleHint
      : link_.ConnectProblem().empty()
          ? texts::kNoUnitHint
          : link_.ConnectProblem() + "\nStart the updater again once the unit can be reached.";
  Changed();
}

void ReflashFlow::CancelButtonClick() {
  // A click while idle is dropped, and Begin clears the flag, so no cancel carries over into the
  // next update.
  if (running_) cancelRequested_ = true;
}

void ReflashFlow::Reflash() {
  // The passes pump events, so a second start can arrive inside a running update.
  if (running_) return;
  Begin();
  RunGuarded();
  Finish();
}

void ReflashFlow::Button1Click() {
  // Without a worker the update runs here. With one, Begin runs on this thread before the worker
  // starts, so running_ is already set when a second click arrives; RunGuarded is then given to
  // the worker, with Finish as the second callable.
  if (worker_ == nullptr) return Reflash();
  if (running_) return;
  Begin();
  worker_->Run([this] { RunGuarded(); }, [this] { Finish(); });
}

void ReflashFlow::Begin() {
  running_ = true;
  cancelRequested_ = false;
  sentToBoot_ = false;
  passes_ = 0;
  outcome_ = FlowOutcome::kNotRun;
  form_.Button1.enabled = false;
  form_.Hint.visible = false;
  form_.ResultNote.visible = false;
  Changed();
}

void ReflashFlow::RunGuarded() {
  // outcome_ is set only when RunUpdate returns; otherwise it keeps the kNotRun that Begin set.
  Guarded(dialogs_, [this] { outcome_ = RunUpdate(); });
}

void ReflashFlow::Finish() {
  running_ = false;
  form_.Button1.enabled = true;
  form_.CancelButton.visible = false;
  form_.Label2.visible = false;
  // The hint comes back only when no result label is shown, for example when the update ended
  // before any pass had a result.
  form_.Hint.visible = !form_.Label1.visible;
  Changed();
}

FlowOutcome ReflashFlow::RunUpdate() {
  form_.Label1.visible = false;
  Changed();
  if (!link_.deviceAttached()) {
    const std::string& why = link_.ConnectProblem();
    dialogs_.ShowMessage(why.empty() ? std::string(texts::kNoDevice)
                                     : std::string(texts::kNoDevice) + "\n\n" + why);
    return FlowOutcome::kNoDevice;
  }
  const auto path = chooser_.ChooseFile(texts::kFindFirmwareFile, texts::kFirmwareFileName);
  if (!path) return FlowOutcome::kNoFileChosen;
  // The cancel button appears only once a file has been chosen.
  form_.CancelButton.visible = true;
  Changed();
  return RunPasses(*path);
}

FlowOutcome ReflashFlow::Cancel() {
  form_.ProgressBar1.position = 0;
  // Once the boot command has gone out, or the unit was found in its boot firmware, the message
  // warns that the unit stays there.
  if (sentToBoot_) {
    form_.Label1 = {texts::kDownloadCancelled, true, Tone::kFailure};
    form_.Label2.visible = false;
    Changed();
    dialogs_.ShowMessage(std::string("The update was cancelled.") + kStaysInBoot);
  } else {
    dialogs_.ShowMessage("The update was cancelled; nothing was sent.");
  }
  return FlowOutcome::kCancelled;
}

FlowOutcome ReflashFlow::RunPasses(const std::string& path) {
  bool firstPass = true;
  bool proceed = true;
  // Reset for each update; only the sender's outcome callback changes it afterwards.
  passOutcome_ = PassOutcome::kFailed;
  while (passOutcome_ != PassOutcome::kSucceeded) {
    if (Cancelled()) return Cancel();
    // passes_ counts only passes that reached the unit's boot firmware, so with a limit of 3 the
    // update gives up before a fourth pass.
    if (options_.maxPasses > 0 && passes_ >= options_.maxPasses) {
      dialogs_.ShowMessage("The update failed " + std::to_string(passes_) +
                           " times and was given up." + kStaysInBoot +
                           " Check the USB cable first.");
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
      dialogs_.ShowMessage("The firmware file '" + path + "' cannot be used: " + problem + ". " +
                           chooser_.ChooseAgainHint());
      return FlowOutcome::kCannotOpen;
    }
    const std::vector<FileLine> lines = SplitLines(contents);
    if (const std::string bad = FirmwareHeaderProblem(lines); !bad.empty()) {
      dialogs_.ShowMessage("The file '" + path + "' was not sent: " + bad + ".");
      return FlowOutcome::kCheckFailed;
    }
    const auto warning = CheckFirmwareHeader(lines);
    // The warning exists here because the header check has just passed. It is asked only on the
    // first pass, and later passes keep that answer.
    if (firstPass)
      proceed = dialogs_.Choose(texts::kWarning, *warning, {texts::kOk, texts::kCancel}) == 0;
    if (!proceed) return FlowOutcome::kWarningDeclined;
    firstPass = false;
    if (const auto bad = LoadFirmwareImage(lines, *image_)) {
      dialogs_.ShowMessage("The firmware file '" + path + "' cannot be sent as it is, so nothing " +
                           "was sent: line " + std::to_string(bad->line) + ": " + bad->what + ".");
      return FlowOutcome::kFileRefused;
    }

    // The sender's state and the progress are reset for each pass, and the bar spans the image's
    // block count.
    sender_.loadingActive = true;
    sender_.packetCount = 0;
    progress_ = {0, BlockCount(*image_)};
    form_.ProgressBar1.min = 0;
    form_.ProgressBar1.max = BlockCount(*image_);
    Changed();

    // A unit that already answers with the boot marker gets no boot command. Otherwise the attach
    // count is taken before the command, so even a quick re-attach is seen.
    if (sender_.QueryBootMode() != kBootModeMarker) {
      if (Cancelled()) return Cancel();
      const int attachesBefore = link_.attachCount();
      sender_.SendBootCommand();
      // Set right after the command, so a cancel during the wait reports that the unit stays in
      // its boot firmware.
      sentToBoot_ = true;
      if (!WaitForBootFirmware(attachesBefore)) {
        if (Cancelled()) return Cancel();
        // A unit that is still attached is reported as not having left; a missing one is reported
        // as not having come back.
        return link_.deviceAttached() ? FlowOutcome::kUnitDidNotLeave
                                      : FlowOutcome::kUnitDidNotReturn;
      }
    }
    sentToBoot_ = true;

    ++passes_;
    form_.Label2.caption = ProgressText(0, form_.ProgressBar1.max);
    form_.Label2.visible = true;
    Changed();
    sender_.SendProgramBlocks();
    if (passOutcome_ == PassOutcome::kCancelled || Cancelled()) return Cancel();
    form_.Label1.visible = true;
    if (passOutcome_ == PassOutcome::kSucceeded) {
      form_.Label1.caption = texts::kDownloadSucceeded;
      form_.Label1.tone = Tone::kSuccess;
      if (const std::string skipped = SkippedAreasText(*image_); !skipped.empty()) {
        form_.ResultNote.caption =
            "Not sent: " + skipped + " of the file (the updater writes the program memory only).";
        form_.ResultNote.visible = true;
      }
      sender_.SendEnd();
      // Without its end command the unit stays in its boot firmware.
      if (Cancelled()) return Cancel();
    } else {
      // A failed pass leaves the loop running, so the file is read again for another pass unless
      // the limit or a cancel stops it.
      const bool last = options_.maxPasses > 0 && passes_ >= options_.maxPasses;
      form_.Label1.caption = last ? texts::kDownloadFailedLast : texts::kDownloadFailed;
      form_.Label1.tone = Tone::kFailure;
      form_.ProgressBar1.position = 0;
    }
    form_.Label2.visible = false;
    Changed();
  }
  return FlowOutcome::kSucceeded;
}

bool ReflashFlow::WaitUntil(const std::function<bool()>& done, Millis limit) {
  const Millis start = clock_.Now();
  // done is tested before the cancel and time checks, so a condition that already holds returns
  // true. Each round pumps pending events and sleeps for kReattachPollStep (10 ms).
  while (!done()) {
    if (Cancelled() || clock_.Now() - start >= limit) return false;
    clock_.ProcessPendingEvents();
    clock_.Sleep(kReattachPollStep);
  }
  return true;
}

bool ReflashFlow::WaitForBootFirmware(int attachesBefore) {
  // A pass started before the unit has left would go to its departing normal firmware.
  const auto cameBack = [&] { return link_.attachCount() != attachesBefore; };
  // The first wait ends when the unit has left the bus, or when it has already left and come back
  // between two polls, which only the changed attach count shows.
  if (!WaitUntil([&] { return !link_.deviceAttached() || cameBack(); }, kLeaveLimit)) {
    // No message is shown after a cancel, because Cancel gives its own.
    if (!Cancelled())
      dialogs_.ShowMessage(
          "The unit did not restart into its boot firmware within " +
          std::to_string(kLeaveLimit.count() / 1000) +
          " s; none of the firmware was sent. Unplug it, plug it in again and start the "
          "update again.");
    return false;
  }
  // The second wait needs the unit attached again with a new attach count, within reattachLimit
  // (30 s by default).
  if (!WaitUntil([&] { return link_.deviceAttached() && cameBack(); }, options_.reattachLimit)) {
    if (!Cancelled())
      dialogs_.ShowMessage("The unit did not come back in its boot mode within " +
                           std::to_string(options_.reattachLimit.count() / 1000) +
                           " s. Unplug it, plug it in again and start the update again.");
    return false;
  }
  return true;
}

}  // namespace glacien::reflash
