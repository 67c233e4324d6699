#include "sim/gadget/unit_gadget.h"

#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>

#include "sim/gadget/request_framer.h"

namespace glacien::sim {

namespace {

constexpr int kTickMs = 50;
constexpr auto kInterruptRetry = std::chrono::milliseconds(5);
// Well inside the host's 3 s write time-out, so the request after a reply nobody read succeeds.
constexpr auto kStaleReplyAfter = std::chrono::milliseconds(300);
constexpr auto kErrorPause = std::chrono::milliseconds(10);
const char* const kLogPrefix = "unitsim-gadget: ";

// A signal without SA_RESTART is how a thread blocked on an endpoint is woken: FunctionFS then
// dequeues the request it was waiting for.
void InstallWakeSignal() {
  struct sigaction action {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGUSR1, &action, nullptr);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text << '\n';
  out.flush();
  return static_cast<bool>(out);
}

const char* EventName(int type) {
  switch (type) {
    case FUNCTIONFS_BIND:
      return "bound";
    case FUNCTIONFS_UNBIND:
      return "unbound";
    case FUNCTIONFS_ENABLE:
      return "enabled";
    case FUNCTIONFS_DISABLE:
      return "disabled";
    case FUNCTIONFS_SETUP:
      return "control request refused";
    case FUNCTIONFS_SUSPEND:
      return "suspended";
    case FUNCTIONFS_RESUME:
      return "resumed";
    default:
      return "unknown event";
  }
}

}  // namespace

UnitGadget::UnitGadget(SimUnit& unit, FfsFunction& function, std::string gadgetDir)
    : unit_(unit), function_(function), gadgetDir_(std::move(gadgetDir)) {
  InstallWakeSignal();
  wasPlugged_ = unit_.plugged();
  reader_ = std::thread([this] {
    ReadLoop();
    readerFinished_ = true;
  });
  writer_ = std::thread([this] {
    WriteLoop();
    writerFinished_ = true;
  });
}

UnitGadget::~UnitGadget() {
  {
    std::lock_guard lock(jobMutex_);
    stopping_ = true;
  }
  jobChanged_.notify_all();
  Interrupt(reader_, readerFinished_);
  Interrupt(writer_, writerFinished_);
}

void UnitGadget::Interrupt(std::thread& thread, const std::atomic<bool>& finished) {
  // The signal may land just before the thread blocks, so it is repeated until the thread is
  // done; its id stays valid until the join.
  while (!finished) {
    pthread_kill(thread.native_handle(), SIGUSR1);
    std::this_thread::sleep_for(kInterruptRetry);
  }
  thread.join();
}

Millis UnitGadget::Now() const {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - start_);
}

void UnitGadget::Run(const std::atomic<bool>& stop) {
  std::cerr << kLogPrefix << "ready" << std::endl;
  while (!stop) {
    for (const usb_functionfs_event& e : function_.WaitEvents(kTickMs))
      std::cerr << kLogPrefix << EventName(e.type) << std::endl;
    FollowPlugState();
  }
}

void UnitGadget::FollowPlugState() {
  bool plugged;
  {
    std::lock_guard lock(unitMutex_);
    unit_.Advance(Now());
    plugged = unit_.plugged();
  }
  if (plugged == wasPlugged_) return;
  wasPlugged_ = plugged;
  if (gadgetDir_.empty()) return;
  const std::string udcFile = gadgetDir_ + "/UDC";
  if (!plugged) {
    boundUdc_ = ReadText(udcFile);
    std::cerr << kLogPrefix << "unit leaves the bus (unbinding " << boundUdc_ << ")" << std::endl;
    if (!boundUdc_.empty() && !WriteText(udcFile, ""))
      std::cerr << kLogPrefix << "cannot unbind " << boundUdc_ << std::endl;
  } else if (boundUdc_.empty()) {
    std::cerr << kLogPrefix << "unit is back, but no UDC was bound when it left" << std::endl;
  } else {
    std::cerr << kLogPrefix << "unit is back (binding " << boundUdc_ << ")" << std::endl;
    if (!WriteText(udcFile, boundUdc_))
      std::cerr << kLogPrefix << "cannot bind " << boundUdc_ << std::endl;
  }
}

void UnitGadget::ReadLoop() {
  RequestFramer framer;
  std::array<uint8_t, RequestFramer::kPacketSize> packet{};
  while (!stopping_) {
    AwaitReplyTaken();
    const int n = function_.ReadPacket(packet);
    if (n < 0) {
      framer.Reset();  // a request cut by a bus reset or unbind is lost with it
      if (n != -EINTR) std::this_thread::sleep_for(kErrorPause);
      continue;
    }
    for (const auto& request : framer.Feed(std::span(packet.data(), static_cast<size_t>(n))))
      Answer(request);
  }
}

void UnitGadget::Answer(const std::vector<uint8_t>& request) {
  SimOutcome outcome;
  {
    std::lock_guard lock(unitMutex_);
    unit_.Advance(Now());
    outcome = unit_.Exchange(request);
  }
  switch (outcome.kind) {
    case SimOutcome::Kind::kReply:
      Post({false, std::move(outcome.reply)});
      break;
    case SimOutcome::Kind::kReject:
      Post({true, {}});
      break;
    case SimOutcome::Kind::kNoReply:
      break;
  }
}

void UnitGadget::Post(Job job) {
  std::lock_guard lock(jobMutex_);
  job_ = std::move(job);
  jobChanged_.notify_all();
}

void UnitGadget::AwaitReplyTaken() {
  // One exchange at a time: the next request is taken only once the host has read the reply.
  // A reply the host never reads (after the updater's write-only commands) is dropped before
  // the next request, or the host would read it in place of that request's reply. A reply that
  // fits one packet cannot be dropped: the UDC has taken it into its IN buffer at once, as the
  // unit's USB controller would.
  std::unique_lock lock(jobMutex_);
  const auto idle = [&] { return (!job_.has_value() && !writing_) || stopping_; };
  if (jobChanged_.wait_for(lock, kStaleReplyAfter, idle)) return;
  job_.reset();
  while (!idle()) {
    pthread_kill(writer_.native_handle(), SIGUSR1);
    jobChanged_.wait_for(lock, kInterruptRetry);
  }
}

void UnitGadget::WriteLoop() {
  while (!stopping_) {
    Job job;
    {
      std::unique_lock lock(jobMutex_);
      jobChanged_.wait(lock, [&] { return job_.has_value() || stopping_; });
      if (stopping_) return;
      job = std::move(*job_);
      job_.reset();
      writing_ = true;
    }
    if (job.stall)
      function_.StallIn();
    else
      function_.WriteReply(job.reply);
    std::lock_guard lock(jobMutex_);
    writing_ = false;
    jobChanged_.notify_all();
  }
}

}  // namespace glacien::sim
