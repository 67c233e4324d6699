/*
 * Keeps one running instance per user through a Unix stream socket in a folder only that user can
 * enter. Claim checks the folder, knocks on any existing socket, and otherwise binds, listens and
 * starts the Listen thread; the destructor stops that thread through the stop pipe, closes every
 * descriptor and removes the socket. Listen polls the stop pipe, the listener, the wake pipe,
 * short-lived peers and long-lived followers together. Requests are answered by posting work to
 * the event queue and waiting for the result with a time-out. Publish, on the queue's thread,
 * fills follower backlogs under followMutex_ and writes to the wake pipe so the listener sends
 * them, while Ask and Follow are the client side that connects to the same path.
 */
#include "platform/linux/system/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <vector>

namespace glacien::platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How long a connect may keep retrying, and how long each send to a peer may wait for room.
constexpr int kKnockTimeoutMs = 500;
constexpr int kConnectRetryMs = 20;
constexpr char kKnock[] = "show\n";
// Five bytes; the array's closing zero is left out.
constexpr size_t kKnockSize = sizeof kKnock - 1;
// A request is one short line; the answer comes while the asker waits this long.
constexpr size_t kMaxRequestSize = 64;
constexpr int kAnswerTimeoutMs = 3000;
constexpr const char* kSocketName = "socket";

// The user id of the process at the other end of a local socket, or -1.
long PeerUid(int descriptor) {
  // SO_PEERCRED reports the peer's credentials as they were when it connected.
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (descriptor < 0 || ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
    return -1;
  return static_cast<long>(credentials.uid);
}

bool OwnedPrivateFolder(const std::string& path) {
  struct stat st {};
  // lstat makes a symlink fail the directory test; the folder must belong to this real uid and
  // have no group or other permission bits.
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 077) == 0;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Join(const std::string& folder, const std::string& name) {
  const std::string base = WithoutTrailingSlashes(folder);
  // Join("/run/user/1000/", "x") gives "/run/user/1000/x", and Join("/", "x") gives "/x".
  return base == "/" ? base + name : base + "/" + name;
}

// Makes the folder where missing; empty when it is the user's own and closed to others, else
// what is wrong with it.
std::string PrepareFolder(const std::string& folder) {
  // An existing path is not an error here; it is judged by the ownership check, and a plain file
  // in its place fails it.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return "The folder " + folder + " cannot be made: " + std::strerror(errno);
  if (!OwnedPrivateFolder(folder))
    return "The folder " + folder +
           " is not a private folder of this user (another user may have made it, or it is open "
           "to others)";
  return {};
}

std::string Untrusted(const std::string& what) {
  return what +
         ", so a second start cannot be told from a running control centre. This one runs "
         "anyway; if another runs as well, close one of them.";
}

// The longest path a local socket's address holds, its closing zero left out.
constexpr size_t kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;

bool Fits(const std::string& folder) {
  return Join(folder, kSocketName).size() <= kMaxSocketPath;
}

// Where the socket goes when the folder's path is too long for it (a long TMPDIR): a folder of
// the same name for this user directly in /tmp. Claim and Ask both turn to it, so a later start
// and `--cancel-shutdown` still find the running one.
std::string ShortFolder(const std::string& folder) {
  std::string name = WithoutTrailingSlashes(folder);
  name = name.substr(name.find_last_of('/') + 1);
  const std::string own = "-" + std::to_string(::getuid());
  // The uid is added only once: "/long/tmp/unitpanel-1000" with uid 1000 gives
  // "/tmp/unitpanel-1000", and "/run/user/1000/unitpanel" gives the same.
  if (!name.ends_with(own)) name += own;
  return "/tmp/" + name;
}

std::string SocketFolder(const std::string& folder) {
  return Fits(folder) ? folder : ShortFolder(folder);
}

bool Address(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // The path must leave room for a closing zero, which the zeroed address supplies.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

enum class KnockResult { kNobody, kAnswered, kStranger };

// The kernel accepts the connection even while the running instance is busy, so a short wait is
// enough; a full backlog (other knocks being heard) is tried again within it. The descriptor, or
// -1 with `result` saying why.
int Connect(const std::string& path, KnockResult& result) {
  result = KnockResult::kNobody;
  sockaddr_un address;
  if (!Address(path, address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Only EAGAIN is retried, every 20 ms, until 500 ms have passed; any other error, such as no
  // listener or no file, gives kNobody.
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kKnockTimeoutMs);
  int connected;
  while ((connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address)) !=
             0 &&
         errno == EAGAIN && SteadyClock::now() < deadline)
    ::poll(nullptr, 0, kConnectRetryMs);
  if (connected != 0) {
    ::close(fd);
    return -1;
  }
  // A listener run by another uid is reported as a stranger and its connection dropped, so its
  // word is never taken.
  if (PeerUid(fd) != static_cast<long>(::getuid())) {
    result = KnockResult::kStranger;
    ::close(fd);
    return -1;
  }
  result = KnockResult::kAnswered;
  return fd;
}

bool SendAll(int fd, const std::string& text, int timeoutMs) {
  size_t sent = 0;
  while (sent < text.size()) {
    pollfd writable{fd, POLLOUT, 0};
    // Exactly one ready descriptor is required; a time-out or a poll error gives false. The
    // time-out applies to each chunk, not to the whole text.
    if (::poll(&writable, 1, timeoutMs) != 1) return false;
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

KnockResult Knock(const std::string& path) {
  KnockResult result;
  const int fd = Connect(path, result);
  if (fd >= 0) {
    // The result does not depend on the knock bytes getting through: a connected listener of this
    // user already counts as answered.
    SendAll(fd, kKnock, kKnockTimeoutMs);
    ::close(fd);
  }
  return result;
}

// One accepted connection being read: `deadline` is when it is let go, and `heard` holds its bytes
// so far, never more than kMaxRequestSize.
struct Peer {
  int fd;
  SteadyClock::time_point deadline;
  std::string heard;
};

}  // namespace

SingleInstance::SingleInstance(EventQueue& events, int idleTimeoutMs)
    : events_(events), idleTimeoutMs_(idleTimeoutMs) {}

SingleInstance::~SingleInstance() {
  *alive_ = false;
  if (thread_.joinable()) {
    const char stop = 0;
    // The byte on the stop pipe ends Listen's poll; the join comes before any descriptor is
    // closed, so the thread never uses a closed one.
    [[maybe_unused]] const ssize_t sent = ::write(stopWrite_, &stop, 1);
    thread_.join();
  }
  for (const int fd : {stopRead_, stopWrite_, wakeRead_, wakeWrite_})
    if (fd >= 0) ::close(fd);
  for (const Follower& f : followers_) ::close(f.fd);
  // The socket is unlinked only when this instance listened on it, so another instance's socket is
  // never removed.
  if (listener_ >= 0) {
    ::close(listener_);
    ::unlink(socketPath_.c_str());
  }
}

std::string SingleInstance::PrivateFolder(const std::string& program) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // The runtime folder is used only when it is absolute and private; otherwise, with TMPDIR unset
  // and uid 1000, the result is "/tmp/<program>-1000".
  if (runtime != nullptr && runtime[0] == '/' && OwnedPrivateFolder(runtime))
    return Join(runtime, program);
  const char* temporary = std::getenv("TMPDIR");
  const std::string tmp = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
  return Join(tmp, program + "-" + std::to_string(::getuid()));
}

bool SingleInstance::Claim(const std::string& requested) {
  problem_.clear();
  const std::string folder = SocketFolder(requested);
  std::string moved;
  if (folder != requested) {
    const std::string tooLong = Join(requested, kSocketName);
    moved = "The socket path " + tooLong + " is too long for a local socket (" +
            std::to_string(tooLong.size()) + " bytes, at most " + std::to_string(kMaxSocketPath) +
            ")";
    // Even the /tmp folder is too long, so there is no socket at all and this start runs without
    // the check.
    if (!Fits(folder)) {
      problem_ = Untrusted(moved);
      return true;
    }
    moved += ", so the control centre listens in " + folder + " instead.";
    problem_ = moved;
  }
  if (const std::string wrong = PrepareFolder(folder); !wrong.empty()) {
    problem_ = (moved.empty() ? "" : moved + " ") + Untrusted(wrong);
    return true;
  }
  const std::string path = Join(folder, kSocketName);
  switch (Knock(path)) {
    case KnockResult::kAnswered:
      return false;
    case KnockResult::kStranger:
      problem_ = Untrusted("The socket " + path + " belongs to another user");
      return true;
    case KnockResult::kNobody:
      break;
  }
  // Nobody answered: what is left of the name belongs to an instance that crashed.
  ::unlink(path.c_str());
  sockaddr_un address;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0 || !Address(path, address) ||
      ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(path.c_str(), 0700) != 0 || ::listen(fd, kMaxPeers) != 0) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    // Another start won the race between our knock and our listen.
    if (Knock(path) == KnockResult::kAnswered) return false;
    // No socket to be had: run anyway rather than not at all, but say so.
    problem_ = (moved.empty() ? "" : moved + " ") +
               Untrusted("The socket " + path + " cannot be made: " + std::strerror(error));
    return true;
  }
  int stop[2], wake[2];
  // Without these pipes the thread could not be woken or stopped, so the socket is given up and
  // the start runs without the check.
  if (::pipe2(stop, O_CLOEXEC) != 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return true;
  }
  // Publish only nudges the listener: a full pipe means it is nudged already.
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    for (const int end : {fd, stop[0], stop[1]}) ::close(end);
    ::unlink(path.c_str());
    return true;
  }
  listener_ = fd;
  socketPath_ = path;
  stopRead_ = stop[0];
  stopWrite_ = stop[1];
  wakeRead_ = wake[0];
  wakeWrite_ = wake[1];
  // The thread starts only after every descriptor it reads has been stored.
  thread_ = std::thread([this] { Listen(); });
  return true;
}

std::string SingleInstance::Answer(const std::string& request, bool follow) {
  // The answer is made on the loop's thread, which owns the state it tells of; a loop that does
  // not get to it in time (it is closing) leaves the asker without one.
  auto answer = std::make_shared<std::promise<std::string>>();
  // The promise is shared so the posted closure can still set it after Answer has stopped waiting.
  std::future<std::string> coming = answer->get_future();
  events_.Post([this, alive = alive_, answer, request, follow] {
    const auto& respond = follow ? onFollow : onRequest;
    // After destruction, or with no handler set, the answer is empty.
    answer->set_value(*alive && respond ? respond(request) : std::string());
  });
  // The listener waits at most 3000 ms; a late answer is dropped.
  if (coming.wait_for(std::chrono::milliseconds(kAnswerTimeoutMs)) != std::future_status::ready)
    return {};
  return coming.get();
}

std::optional<std::string> SingleInstance::Ask(const std::string& folder,
                                               const std::string& request) {
  KnockResult result;
  // The same folder mapping as Claim, so a start that moved its socket to /tmp is still found.
  const int fd = Connect(Join(SocketFolder(folder), kSocketName), result);
  if (fd < 0) return std::nullopt;
  std::string answer;
  if (SendAll(fd, request + "\n", kKnockTimeoutMs)) {
    const auto deadline =
        SteadyClock::now() + std::chrono::milliseconds(kAnswerTimeoutMs + kKnockTimeoutMs);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
      pollfd readable{fd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) != 1) break;
      char buffer[512];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      answer.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return answer;
}

void SingleInstance::Listen() {
  std::vector<Peer> peers;
  for (;;) {
    // Slots 0, 1 and 2 are fixed, peers follow from index 3 in the order of `peers`, and followers
    // come after them in the order of followers_.
    std::vector<pollfd> fds{{stopRead_, POLLIN, 0}, {listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    constexpr size_t kFirstPeer = 3;
    auto next = SteadyClock::time_point::max();
    for (const Peer& p : peers) {
      fds.push_back({p.fd, POLLIN, 0});
      if (p.deadline < next) next = p.deadline;
    }
    const size_t firstFollower = fds.size();
    {
      std::lock_guard lock(followMutex_);
      for (const Follower& f : followers_)
        fds.push_back({f.fd, static_cast<short>(POLLIN | (f.backlog.empty() ? 0 : POLLOUT)), 0});
    }
    int timeoutMs = -1;
    if (next != SteadyClock::time_point::max()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(next - SteadyClock::now()).count();
      // The extra millisecond makes up for truncation: 1.4 ms left becomes 1 and then 2, so the
      // wake does not come just before the deadline.
      timeoutMs = left < 0 ? 0 : static_cast<int>(left) + 1;
    }
    // After EINTR every revents stays zero, so this pass only lets go peers whose time is up.
    if (::poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR) return;
    // Stopping comes before anything else that poll reported.
    if (fds[0].revents != 0) break;
    if (fds[2].revents != 0) {
      char drain[64];
      // The wake pipe is nonblocking, so draining stops when it is empty.
      while (::read(wakeRead_, drain, sizeof drain) > 0) {
      }
    }
    std::vector<short> followerEvents;
    for (size_t i = firstFollower; i < fds.size(); ++i) followerEvents.push_back(fds[i].revents);
    // This runs before any peer is handled, so the event order still matches followers_ when
    // StartFollowing adds to it.
    ServeFollowers(followerEvents);

    // A peer is heard for a few bytes and a short while, then let go whatever it did.
    const auto now = SteadyClock::now();
    std::vector<Peer> kept;
    for (size_t i = 0; i < peers.size(); ++i) {
      Peer& p = peers[i];
      bool done = false;
      bool following = false;
      if (fds[i + kFirstPeer].revents != 0) {
        char buffer[kMaxRequestSize];
        // At most the space that is left is read, so `heard` never exceeds 64 bytes and a full
        // buffer counts as done.
        const ssize_t n = ::recv(p.fd, buffer, kMaxRequestSize - p.heard.size(), 0);
        if (n > 0) p.heard.append(buffer, static_cast<size_t>(n));
        // A knocker that wrote and left at once is heard as well.
        done = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR) ||
               p.heard.size() == kMaxRequestSize || (!p.heard.empty() && p.heard.back() == '\n');
        // Only exactly "show\n" is a knock; onKnock is posted so that it runs on the queue's
        // thread.
        if (done && p.heard == kKnock)
          events_.Post([this, alive = alive_] {
            if (*alive && onKnock) onKnock();
          });
        else if (done && p.heard.starts_with(kFollowPrefix) && p.heard.back() == '\n')
          following =
              StartFollowing(p.fd, p.heard.substr(std::strlen(kFollowPrefix),
                                                  p.heard.size() - 1 - std::strlen(kFollowPrefix)));
        else if (done && !p.heard.empty() && p.heard.back() == '\n')
          SendAll(p.fd, Answer(p.heard.substr(0, p.heard.size() - 1)), kKnockTimeoutMs);
      }
      if (done || now >= p.deadline) {
        // A peer kept as a follower keeps its descriptor, yet it leaves the peer count either way.
        if (!following) ::close(p.fd);
        --peers_;
      } else {
        kept.push_back(std::move(p));
      }
    }
    peers = std::move(kept);

    if (fds[1].revents != 0) {
      for (;;) {
        const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (peer < 0) break;
        // Connections are accepted until none are left; any over the limit or from another uid are
        // closed at once.
        if (peers_.load() >= kMaxPeers || PeerUid(peer) != static_cast<long>(::getuid())) {
          ::close(peer);
          continue;
        }
        ++peers_;
        // Each peer gets the idle time-out counted from this pass's clock reading.
        peers.push_back({peer, now + std::chrono::milliseconds(idleTimeoutMs_), {}});
      }
    }
  }
  // Reached only through the stop pipe; everything still open is closed here.
  for (const Peer& p : peers) ::close(p.fd);
  peers_ = 0;
  std::lock_guard lock(followMutex_);
  for (const Follower& f : followers_) ::close(f.fd);
  followers_.clear();
}

bool SingleInstance::StartFollowing(int fd, const std::string& request) {
  // The first answer is made before the follower limit is checked.
  const std::string first = Answer(request, true);
  // A loop that did not answer in time, or a full house: the asker hears the stream end.
  if (first.empty() || followerCount() >= kMaxFollowers ||
      !SendAll(fd, first + '\0', kKnockTimeoutMs))
    return false;
  std::lock_guard lock(followMutex_);
  followers_.push_back({fd, request, {}});
  return true;
}

void SingleInstance::ServeFollowers(const std::vector<short>& events) {
  std::lock_guard lock(followMutex_);
  for (size_t i = 0; i < followers_.size(); ++i) {
    Follower& f = followers_[i];
    // A follower says nothing more: what it sends is read and thrown away, its leaving seen.
    if (i < events.size() && (events[i] & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buffer[256];
      const ssize_t n = ::recv(f.fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) f.dropped = true;
    }
    if (!f.dropped && !f.backlog.empty()) {
      const ssize_t n =
          ::send(f.fd, f.backlog.data(), f.backlog.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      // A partial send leaves the rest for a later pass that asks for POLLOUT.
      if (n > 0)
        f.backlog.erase(0, static_cast<size_t>(n));
      else if (n < 0 && errno != EAGAIN && errno != EINTR)
        f.dropped = true;
    }
  }
  // Followers dropped here or by Publish are closed and removed only on the listener thread.
  std::erase_if(followers_, [](const Follower& f) {
    if (f.dropped) ::close(f.fd);
    return f.dropped;
  });
}

void SingleInstance::Publish() {
  {
    std::lock_guard lock(followMutex_);
    if (followers_.empty()) return;
    // Each distinct request is answered once: three followers of "status" cost a single onFollow
    // call.
    std::map<std::string, std::string> made;
    for (Follower& f : followers_) {
      if (f.dropped) continue;
      auto it = made.find(f.request);
      if (it == made.end())
        it = made.emplace(f.request, onFollow ? onFollow(f.request) : std::string()).first;
      // An empty answer, or one that would overflow the backlog, drops the follower: 60000 waiting
      // bytes plus a 5000-byte answer and its zero exceed 65536.
      if (it->second.empty() || f.backlog.size() + it->second.size() + 1 > kMaxBacklog)
        f.dropped = true;
      else
        f.backlog += it->second + '\0';
    }
  }
  const char nudge = 1;
  // The pipe is nonblocking, and a write that fails because it is full changes nothing, since the
  // listener is due to wake anyway.
  [[maybe_unused]] const ssize_t sent = ::write(wakeWrite_, &nudge, 1);
}

int SingleInstance::followerCount() const {
  std::lock_guard lock(followMutex_);
  return static_cast<int>(followers_.size());
}

SingleInstance::FollowEnd SingleInstance::Follow(
    const std::string& folder, const std::string& request,
    const std::function<bool(const std::string&)>& onAnswer) {
  // The signals that end following are taken as events, so that the end is orderly.
  sigset_t stops, before;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &stops, &before);
  // Blocked signals wait for the signalfd instead of ending the process; if signalfd fails, only
  // the socket is polled and the signals stay blocked until the old mask returns.
  const int signals = ::signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK);
  KnockResult result;
  const int fd = Connect(Join(SocketFolder(folder), kSocketName), result);
  FollowEnd end = FollowEnd::kNobody;
  // kNobody remains only when connecting or sending the request fails.
  if (fd >= 0 && SendAll(fd, kFollowPrefix + request + "\n", kKnockTimeoutMs)) {
    end = FollowEnd::kEnded;
    std::string stream;
    bool heard = false;
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {signals, POLLIN, 0}};
      const int ready = ::poll(fds, signals >= 0 ? 2 : 1,
                               heard ? kFollowSilenceMs : kAnswerTimeoutMs + kKnockTimeoutMs);
      if (ready < 0 && errno == EINTR) continue;
      // A time-out or a poll error ends with kEnded.
      if (ready <= 0) break;
      if (signals >= 0 && fds[1].revents != 0) {
        signalfd_siginfo taken;
        [[maybe_unused]] const ssize_t got = ::read(signals, &taken, sizeof taken);
        end = FollowEnd::kStopped;
        break;
      }
      char buffer[4096];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      stream.append(buffer, static_cast<size_t>(n));
      // The stream may end partway through an answer; each zero byte ends one, and the rest waits
      // for more bytes.
      for (size_t zero;
           end != FollowEnd::kStopped && (zero = stream.find('\0')) != std::string::npos;) {
        if (!onAnswer(stream.substr(0, zero))) end = FollowEnd::kStopped;
        stream.erase(0, zero + 1);
        heard = true;
      }
      if (end == FollowEnd::kStopped) break;
    }
  }
  if (fd >= 0) ::close(fd);
  if (signals >= 0) ::close(signals);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return end;
}

}  // namespace glacien::platform
