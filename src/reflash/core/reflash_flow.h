#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/clock.h"
#include "common/dialogs.h"
#include "common/worker.h"
#include "reflash/core/block_sender.h"
#include "reflash/core/firmware_file.h"
#include "reflash/core/reflash_form.h"
#include "usblink/usb_link.h"

namespace glacien::reflash {

// After the boot command the unit leaves the bus, then comes back with its boot firmware.
inline constexpr Millis kLeaveLimit{5000};
inline constexpr Millis kReattachLimit{30000};
inline constexpr Millis kReattachPollStep{10};
// Larger than any file the image could take; a bigger one is not a firmware file.
inline constexpr size_t kMaxFileSize = 1 << 20;

// The file dialog: gives the chosen path, or nothing when the user cancels.
class FirmwareFileChooser {
 public:
  virtual ~FirmwareFileChooser() = default;
  virtual std::optional<std::string> ChooseFile(const std::string& title,
                                                const std::string& fileName) = 0;
  // What to do when the chosen file cannot be read, in this front end's words.
  virtual std::string ChooseAgainHint() const = 0;
};

// "Block N of M (P %)".
std::string ProgressText(int block, int blocks);

// Reads a whole file; false with the reason when it cannot be read.
bool ReadFirmwareFile(const std::string& path, std::string& contents, std::string& problem);

// How a click on "Reflash" ended.
enum class FlowOutcome {
  kNotRun,
  kSucceeded,
  kNoDevice,
  kNoFileChosen,
  kCannotOpen,
  kCheckFailed,
  kWarningDeclined,
  kFileRefused,
  kUnitDidNotLeave,
  kUnitDidNotReturn,
  kGaveUp,
  kCancelled,
};

struct FlowOptions {
  int maxPasses = 0;  // 0: repeat until a pass succeeds or the user cancels
  Millis reattachLimit = kReattachLimit;
};

// The reflash program's behaviour: connection at start and the update behind "Reflash".
//
// With a worker the window's click starts the update there, so that no wait for the unit holds up
// the window: the form is then written on the worker, and the window reads the copy each change
// publishes (PublishedForm). Messages and questions are asked on the worker's thread, so the
// window hands them to its own.
class ReflashFlow {
 public:
  ReflashFlow(usb::UsbLink& link, Clock& clock, Dialogs& dialogs, FirmwareFileChooser& chooser,
              FlowOptions options = {});

  void SetWorker(Worker* worker) { worker_ = worker; }

  void OpenLocateClick();
  // The update: choose a file, warn, send it in passes until one succeeds; returns when it has
  // ended.
  void Reflash();
  // Reflash, on the worker when there is one; the outcome is there once running() is false.
  void Button1Click();
  // Stops the update within a second: no block is sent after it. Any thread.
  void CancelButtonClick();
  void FormClose() { link_.UsbClose(); }

  // The form as the update's own thread writes it.
  const ReflashForm& form() const { return form_; }
  // The form as it was at its last change, for a window on another thread than the update.
  ReflashForm PublishedForm() const;
  BlockSender& sender() { return sender_; }
  const FirmwareImage& image() const { return *image_; }
  FlowOutcome outcome() const { return outcome_; }
  // The block the running pass is at.
  const BlockProgress& progress() const { return progress_; }
  int passes() const { return passes_; }
  bool running() const { return running_.load(); }

  // Called after every change of the form, so a front end can show it; on the worker's thread
  // while the update runs there.
  std::function<void()> onFormChanged;
  // A cancel from outside the window (Ctrl+C in a terminal), asked whenever a click would be.
  std::function<bool()> cancelSource;

 private:
  void Begin();
  void RunGuarded();
  void Finish();
  FlowOutcome RunUpdate();
  FlowOutcome RunPasses(const std::string& path);
  bool WaitForBootFirmware(int attachesBefore);
  // Waits until `done` holds; false after `limit` or a cancel.
  bool WaitUntil(const std::function<bool()>& done, Millis limit);
  bool Cancelled() const { return cancelRequested_ || (cancelSource && cancelSource()); }
  FlowOutcome Cancel();
  void Changed();

  usb::UsbLink& link_;
  Clock& clock_;
  Dialogs& dialogs_;
  FirmwareFileChooser& chooser_;
  FlowOptions options_;
  Worker* worker_ = nullptr;
  ReflashForm form_;
  mutable std::mutex publishedMutex_;
  ReflashForm published_;
  std::unique_ptr<FirmwareImage> image_;
  BlockSender sender_;
  FlowOutcome outcome_ = FlowOutcome::kNotRun;
  BlockProgress progress_;
  PassOutcome passOutcome_ = PassOutcome::kFailed;
  int passes_ = 0;
  std::atomic<bool> running_{false};
  std::atomic<bool> cancelRequested_{false};
  bool sentToBoot_ = false;  // the unit was sent to, or found in, its boot firmware
};

}  // namespace glacien::reflash
