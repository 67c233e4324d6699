#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "common/clock.h"

namespace glacien::platform {

// One control centre per user, for a program without Qt: the first start listens on a local
// socket in a folder only the user can enter, a later start knocks on it and ends. The same
// socket and knock as the window's, so either kind of start turns the other away. Neither side
// trusts a socket of another user: a folder or a listener that is not the user's own is reported,
// and the start runs without the check rather than ending on a stranger's word. Knocks are heard
// on a thread of its own and handed to the event queue.
class SingleInstance final {
 public:
  // At most this many knocks are heard at once; each says a few bytes within the time-out.
  static constexpr int kMaxPeers = 8;
  static constexpr int kDefaultIdleTimeoutMs = 2000;

  explicit SingleInstance(EventQueue& events, int idleTimeoutMs = kDefaultIdleTimeoutMs);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // The user's private folder for the socket: "<program>" in the user's runtime folder where
  // that is the user's own, else "<program>-<uid>" in the temporary folder.
  static std::string PrivateFolder(const std::string& program);

  // False when a running instance of this user answered: it has been knocked on and this start
  // is to end. True otherwise; problem() then says why no check could be made, if it could not.
  // A folder too long for a local socket's path gives way to a folder of its name in /tmp (Ask
  // follows), and problem() says so.
  bool Claim(const std::string& folder);
  // Empty, or a message for the user.
  const std::string& problem() const { return problem_; }
  // Knocking peers being listened to.
  int peerCount() const { return peers_.load(); }

  // Runs on the event queue's thread, once for every later start.
  std::function<void()> onKnock;
  // Answers a request of another program of this user (`unitpanel --cancel-shutdown`); runs on
  // the event queue's thread. The answer goes back to the asker.
  std::function<std::string(const std::string& request)> onRequest;

  // Asks the running instance in `folder`. Nothing when none of this user runs (or the socket
  // is another user's); else its answer.
  static std::optional<std::string> Ask(const std::string& folder, const std::string& request);

 private:
  void Listen();
  // `onRequest`'s answer, from the loop's thread; empty when it does not come in time.
  std::string Answer(const std::string& request);

  EventQueue& events_;
  int idleTimeoutMs_;
  std::string problem_;
  std::string socketPath_;
  int listener_ = -1;
  int stopRead_ = -1, stopWrite_ = -1;
  std::atomic<int> peers_{0};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::thread thread_;
};

}  // namespace glacien::platform
