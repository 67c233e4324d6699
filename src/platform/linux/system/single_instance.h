#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

  // "follow REQUEST" is answered as REQUEST is, and the asker then stays and hears the answer to
  // REQUEST again at every Publish, each answer ended by a zero byte. At most kMaxFollowers at
  // once, besides the knocking peers.
  static constexpr const char* kFollowPrefix = "follow ";
  static constexpr int kMaxFollowers = 8;
  // What a follower may leave untaken before it is let go: a reader that does not read costs
  // this much memory and nothing else.
  static constexpr size_t kMaxBacklog = 64 * 1024;

  // Answers a followed request, when it comes and at every Publish; runs on the event queue's
  // thread. Empty: the request cannot be followed, and the asker is let go.
  std::function<std::string(const std::string& request)> onFollow;
  // On the event queue's thread: hands every follower the answer to its request, made once for
  // each request. Never waits on a follower; the sending is the listener's.
  void Publish();
  int followerCount() const;

  // The asker's side of following: calls `onAnswer` with every answer until the running
  // instance ends the stream or nothing came for kFollowSilenceMs (kEnded: it closed, or let a
  // slow reader go), or SIGINT or SIGTERM came, which are held off meanwhile, or `onAnswer`
  // returned false (kStopped). kNobody: no instance of this user answered at all.
  enum class FollowEnd { kNobody, kEnded, kStopped };
  static constexpr int kFollowSilenceMs = 30000;
  static FollowEnd Follow(const std::string& folder, const std::string& request,
                          const std::function<bool(const std::string& answer)>& onAnswer);

 private:
  struct Follower {
    int fd;
    std::string request;
    std::string backlog;
    bool dropped = false;
  };

  void Listen();
  // Answers a "follow" request and keeps the asker as a follower; false when it is not kept.
  bool StartFollowing(int fd, const std::string& request);
  // Sends what followers have in their backlog as far as they take it, and lets go those that
  // left or were dropped. On the listener's thread.
  void ServeFollowers(const std::vector<short>& events);
  // `onRequest`'s answer (`onFollow`'s for a follower), from the loop's thread; empty when it does
  // not come in time.
  std::string Answer(const std::string& request, bool follow = false);

  EventQueue& events_;
  int idleTimeoutMs_;
  std::string problem_;
  std::string socketPath_;
  int listener_ = -1;
  int stopRead_ = -1, stopWrite_ = -1;
  std::atomic<int> peers_{0};
  int wakeRead_ = -1, wakeWrite_ = -1;
  // Only the listener adds and removes followers; Publish fills their backlogs.
  mutable std::mutex followMutex_;
  std::vector<Follower> followers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::thread thread_;
};

}  // namespace glacien::platform
