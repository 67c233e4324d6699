#include "platform/linux/system/single_instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/loop_runtime.h"
#include "support/temp_dir.h"

namespace glacien::platform {
namespace {

using namespace std::chrono_literals;

sockaddr_un Address(const std::string& name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  EXPECT_LT(name.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, name.data(), name.size());
  return address;
}

// A plain client socket, as any local process could open one.
int Connect(const std::string& name) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  const sockaddr_un address = Address(name);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// True once the other end has let the connection go.
bool Dropped(int fd) {
  char byte;
  const ssize_t got = recv(fd, &byte, 1, MSG_DONTWAIT);
  return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Runs the loop's queued work until `done` holds or five seconds have passed.
bool PumpUntil(LoopRuntime& loop, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    loop.ProcessPendingEvents();
    std::this_thread::sleep_for(5ms);
  }
  loop.ProcessPendingEvents();
  return done();
}

class PosixSingleInstanceTest : public ::testing::Test {
 protected:
  LoopRuntime loop;
  testing::TempDir dir;
  std::string folder = (dir / "unitpanel").string();
  std::string socketName = folder + "/socket";

  // A folder that cannot be trusted: the start runs, says why it cannot check, and makes no
  // socket there.
  void ExpectUntrustedButRunning() {
    SingleInstance start(loop);
    EXPECT_TRUE(start.Claim(folder));
    EXPECT_NE(start.problem().find(folder), std::string::npos) << start.problem();
    EXPECT_NE(start.problem().find("This one runs anyway"), std::string::npos) << start.problem();
    EXPECT_FALSE(std::filesystem::exists(socketName));
  }
};

TEST_F(PosixSingleInstanceTest, LaterStartsKnockAndTheFirstHearsThemOnItsLoop) {
  SingleInstance first(loop);
  int knocks = 0;
  std::thread::id heardOn;
  first.onKnock = [&] {
    ++knocks;
    heardOn = std::this_thread::get_id();
  };
  ASSERT_TRUE(first.Claim(folder));
  EXPECT_EQ(first.problem(), "");
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  SingleInstance second(loop);
  EXPECT_FALSE(second.Claim(folder));
  EXPECT_TRUE(PumpUntil(loop, [&] { return knocks == 1; }));
  EXPECT_EQ(heardOn, std::this_thread::get_id());
  SingleInstance third(loop);
  EXPECT_FALSE(third.Claim(folder));
  EXPECT_TRUE(PumpUntil(loop, [&] { return knocks == 2; }));
}

// Another program of the user asks (a cancel from a terminal); the answer is made on the loop.
TEST_F(PosixSingleInstanceTest, ARequestIsAnsweredFromTheLoopAndNobodyAnswersWhenNoneRuns) {
  EXPECT_EQ(SingleInstance::Ask(folder, "cancel-shutdown"), std::nullopt);
  SingleInstance first(loop);
  std::vector<std::string> heard;
  std::thread::id answeredOn;
  first.onRequest = [&](const std::string& request) {
    heard.push_back(request);
    answeredOn = std::this_thread::get_id();
    return std::string("0 done");
  };
  ASSERT_TRUE(first.Claim(folder));
  auto asked = std::async(std::launch::async,
                          [&] { return SingleInstance::Ask(folder, "cancel-shutdown"); });
  EXPECT_TRUE(PumpUntil(loop, [&] { return asked.wait_for(0s) == std::future_status::ready; }));
  EXPECT_EQ(asked.get(), std::optional<std::string>("0 done"));
  EXPECT_EQ(heard, std::vector<std::string>{"cancel-shutdown"});
  EXPECT_EQ(answeredOn, std::this_thread::get_id());
  // A loop that does not get to the request in time leaves the asker with an empty answer.
  auto unanswered =
      std::async(std::launch::async, [&] { return SingleInstance::Ask(folder, "x"); });
  EXPECT_EQ(unanswered.get(), std::optional<std::string>(""));
}

TEST_F(PosixSingleInstanceTest, SocketLeftByACrashedInstanceDoesNotBlockTheNextStart) {
  // A bound socket file with nobody listening: what a killed instance leaves behind.
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  const sockaddr_un address = Address(socketName);
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  close(fd);

  SingleInstance next(loop);
  int knocks = 0;
  next.onKnock = [&] { ++knocks; };
  ASSERT_TRUE(next.Claim(folder));
  SingleInstance later(loop);
  EXPECT_FALSE(later.Claim(folder));
  EXPECT_TRUE(PumpUntil(loop, [&] { return knocks == 1; }));
}

TEST_F(PosixSingleInstanceTest, FirstInstanceGoneFreesTheName) {
  {
    SingleInstance first(loop);
    ASSERT_TRUE(first.Claim(folder));
  }
  EXPECT_FALSE(std::filesystem::exists(socketName));
  SingleInstance next(loop);
  EXPECT_TRUE(next.Claim(folder));
}

TEST_F(PosixSingleInstanceTest, AFolderThatIsNotTheUsersOwnIsNeitherUsedNorTrusted) {
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"open to others",
       [&] {
         ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
         ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
       }},
      {"a symlink to a private folder",
       [&] {
         const std::string target = (dir / "elsewhere").string();
         ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
         ASSERT_EQ(symlink(target.c_str(), folder.c_str()), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      std::filesystem::remove_all(entry.path());
    c.make();
    ExpectUntrustedButRunning();
  }
}

TEST_F(PosixSingleInstanceTest, AnotherUsersFolderIsNeitherUsedNorTrusted) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  ExpectUntrustedButRunning();
}

// Another local user listening where this user's control centre would knock: the start must not
// end on its word, and the user is told.
TEST_F(PosixSingleInstanceTest, AListenerOfAnotherUserIsNotTakenForARunningInstance) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t stranger = fork();
  ASSERT_GE(stranger, 0);
  if (stranger == 0) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = Address(socketName);
    // The kernel records the listener's user at listen().
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        setresuid(65534, 65534, 65534) != 0 || listen(fd, 8) != 0)
      _exit(1);
    [[maybe_unused]] const ssize_t sent = write(ready[1], "r", 1);
    for (;;) pause();
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);

  SingleInstance start(loop);
  EXPECT_TRUE(start.Claim(folder));
  EXPECT_NE(start.problem().find("belongs to another user"), std::string::npos) << start.problem();
  EXPECT_EQ(SingleInstance::Ask(folder, "cancel-shutdown"), std::nullopt)
      << "another user's listener is asked nothing";
  kill(stranger, SIGKILL);
  waitpid(stranger, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
}

// Peers that flood or say nothing cost a few bytes each, only so many are heard at once, and all
// are let go after the time-out; a real knock is still heard afterwards.
TEST_F(PosixSingleInstanceTest, FloodingAndIdlePeersAreBoundedAndDropped) {
  constexpr int kIdleMs = 300;
  SingleInstance first(loop, kIdleMs);
  int knocks = 0;
  first.onKnock = [&] { ++knocks; };
  ASSERT_TRUE(first.Claim(folder));

  std::vector<int> peers;
  for (int i = 0; i < 40; ++i) {
    const int fd = Connect(socketName);
    if (fd >= 0) peers.push_back(fd);
  }
  ASSERT_FALSE(peers.empty());
  const std::string flood(1 << 20, 'x');
  size_t flooded = 0;
  for (int round = 0; round < 50; ++round) {
    const ssize_t sent = send(peers[0], flood.data(), flood.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) flooded += static_cast<size_t>(sent);
    std::this_thread::sleep_for(5ms);
    EXPECT_LE(first.peerCount(), SingleInstance::kMaxPeers);
  }
  EXPECT_TRUE(PumpUntil(loop, [&] { return first.peerCount() == 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMs * 2));
  for (const int fd : peers) {
    EXPECT_TRUE(Dropped(fd)) << "peer " << fd << " is still held";
    close(fd);
  }
  EXPECT_LT(flooded, flood.size() * 50) << "the flood was read without limit";
  loop.ProcessPendingEvents();
  EXPECT_EQ(knocks, 0);

  SingleInstance second(loop);
  EXPECT_FALSE(second.Claim(folder));
  EXPECT_TRUE(PumpUntil(loop, [&] { return knocks == 1; }));
}

// Follows `folder`'s instance on a thread of its own, keeping every answer, until it has `count`
// of them (then it stops) or the stream ends.
struct Following {
  Following(const std::string& folder, const std::string& request, size_t count)
      : end(std::async(std::launch::async, [=, this] {
          return SingleInstance::Follow(folder, request, [=, this](const std::string& answer) {
            std::lock_guard lock(mutex);
            answers.push_back(answer);
            return answers.size() < count;
          });
        })) {}
  size_t heard() {
    std::lock_guard lock(mutex);
    return answers.size();
  }
  bool Ended() { return end.wait_for(0s) == std::future_status::ready; }
  std::mutex mutex;
  std::vector<std::string> answers;
  std::future<SingleInstance::FollowEnd> end;
};

// A follower hears the answer at once and again at every publishing, while other requests are
// answered as ever; what cannot be followed is let go at once.
TEST_F(PosixSingleInstanceTest, AFollowerHearsEveryPublishingWhileOthersAreAnswered) {
  EXPECT_EQ(SingleInstance::Follow(folder, "status", [](const std::string&) { return true; }),
            SingleInstance::FollowEnd::kNobody);
  SingleInstance first(loop);
  int published = 0;
  first.onFollow = [&](const std::string& request) {
    return request == "status" ? "0 poll " + std::to_string(published) : std::string();
  };
  first.onRequest = [](const std::string& request) { return "0 once " + request; };
  ASSERT_TRUE(first.Claim(folder));

  Following follower(folder, "status", 3);
  ASSERT_TRUE(PumpUntil(loop, [&] { return first.followerCount() == 1; }));
  for (int poll = 1; poll <= 2; ++poll) {
    auto asked = std::async(std::launch::async, [&] { return SingleInstance::Ask(folder, "x"); });
    EXPECT_TRUE(PumpUntil(loop, [&] { return asked.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(asked.get(), std::optional<std::string>("0 once x"));
    published = poll;
    first.Publish();
    EXPECT_TRUE(PumpUntil(loop, [&] { return follower.heard() == size_t(poll) + 1; }));
  }
  ASSERT_TRUE(PumpUntil(loop, [&] { return follower.Ended(); }));
  EXPECT_EQ(follower.end.get(), SingleInstance::FollowEnd::kStopped);
  EXPECT_EQ(follower.answers, (std::vector<std::string>{"0 poll 0", "0 poll 1", "0 poll 2"}));
  EXPECT_TRUE(PumpUntil(loop, [&] {
    first.Publish();
    return first.followerCount() == 0;
  })) << "a follower that left is still held";

  // A cancel followed would be a cancel after every poll.
  Following refused(folder, "cancel-shutdown", 10);
  ASSERT_TRUE(PumpUntil(loop, [&] { return refused.Ended(); }));
  EXPECT_EQ(refused.end.get(), SingleInstance::FollowEnd::kEnded);
  EXPECT_TRUE(refused.answers.empty());
  EXPECT_EQ(first.followerCount(), 0);
}

// A follower that does not read fills its bounded backlog and is let go; publishing never waits
// for it, and a follower that reads hears everything meanwhile.
TEST_F(PosixSingleInstanceTest, AFollowerThatDoesNotReadIsLetGoWithoutHoldingThePublisher) {
  std::optional<SingleInstance> instance(std::in_place, loop);
  SingleInstance& first = *instance;
  const std::string big(16 * 1024, 'x');
  first.onFollow = [&](const std::string&) { return "0 " + big; };
  ASSERT_TRUE(first.Claim(folder));
  const int idle = Connect(socketName);
  ASSERT_GE(idle, 0);
  ASSERT_EQ(send(idle, "follow s\n", 9, MSG_NOSIGNAL), 9);
  ASSERT_TRUE(PumpUntil(loop, [&] { return first.followerCount() == 1; }));
  Following reader(folder, "s", 1000);
  ASSERT_TRUE(PumpUntil(loop, [&] { return first.followerCount() == 2 && reader.heard() == 1; }));

  // Far more than the socket's buffer and the backlog together.
  constexpr size_t kPublished = 120;
  for (size_t i = 1; i <= kPublished; ++i) {
    first.Publish();
    ASSERT_TRUE(PumpUntil(loop, [&] { return reader.heard() == i + 1; })) << "publishing " << i;
  }
  EXPECT_TRUE(PumpUntil(loop, [&] { return first.followerCount() == 1; }))
      << "the follower that does not read is still held";
  // What it is sent ends: it was let go, not left hanging.
  size_t received = 0;
  for (;;) {
    pollfd readable{idle, POLLIN, 0};
    ASSERT_EQ(poll(&readable, 1, 5000), 1);
    char buffer[65536];
    const ssize_t n = recv(idle, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received += static_cast<size_t>(n);
  }
  EXPECT_LT(received, kPublished * big.size()) << "the backlog grew without bound";
  close(idle);
  instance.reset();
  ASSERT_EQ(reader.end.wait_for(5s), std::future_status::ready);
  for (const std::string& answer : reader.answers) EXPECT_EQ(answer, "0 " + big);
}

// The instance's end ends every follow; the follower hears it at once.
TEST_F(PosixSingleInstanceTest, FollowingEndsWhenTheInstanceEnds) {
  auto first = std::make_unique<SingleInstance>(loop);
  first->onFollow = [](const std::string&) { return std::string("0 here"); };
  ASSERT_TRUE(first->Claim(folder));
  Following follower(folder, "s", 10);
  ASSERT_TRUE(PumpUntil(loop, [&] { return follower.heard() == 1; }));
  first.reset();
  ASSERT_EQ(follower.end.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(follower.end.get(), SingleInstance::FollowEnd::kEnded);
}

// With a long TMPDIR the socket's path does not fit its address: the start says so and both the
// knock and a request still find the running instance in the shorter folder.
TEST(PosixSingleInstanceLongFolder, MovesToAShortFolderSaysSoAndIsStillFound) {
  LoopRuntime loop;
  testing::TempDir dir;
  const std::string name = dir.path().filename().string() + "-long";
  const std::string folder = (dir / std::string(120, 'd')).string() + "/" + name;
  const std::string shortFolder = "/tmp/" + name + "-" + std::to_string(getuid());
  std::filesystem::create_directories(std::filesystem::path(folder).parent_path());

  SingleInstance first(loop);
  int knocks = 0;
  first.onKnock = [&] { ++knocks; };
  first.onRequest = [](const std::string&) { return std::string("here"); };
  ASSERT_TRUE(first.Claim(folder));
  EXPECT_NE(first.problem().find("is too long for a local socket"), std::string::npos)
      << first.problem();
  EXPECT_NE(first.problem().find("listens in " + shortFolder + " instead"), std::string::npos)
      << first.problem();
  EXPECT_TRUE(std::filesystem::exists(shortFolder + "/socket"));

  SingleInstance second(loop);
  EXPECT_FALSE(second.Claim(folder));
  EXPECT_TRUE(PumpUntil(loop, [&] { return knocks == 1; }));
  auto asked = std::async(std::launch::async, [&] { return SingleInstance::Ask(folder, "x"); });
  EXPECT_TRUE(PumpUntil(loop, [&] { return asked.wait_for(0s) == std::future_status::ready; }));
  EXPECT_EQ(asked.get(), std::optional<std::string>("here"));
  std::filesystem::remove_all(shortFolder);
}

TEST(PosixSingleInstancePrivateFolder, IsTheUsersRuntimeFolderOrAPerUserTemporaryOne) {
  testing::TempDir runtime;
  const std::string path = runtime.path().string();
  ASSERT_EQ(chmod(path.c_str(), 0700), 0);
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedValue = saved != nullptr ? saved : "";
  setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
  EXPECT_EQ(SingleInstance::PrivateFolder("p"), path + "/p");
  ASSERT_EQ(chmod(path.c_str(), 0777), 0);
  const std::string fallback = SingleInstance::PrivateFolder("p");
  const char* tmp = std::getenv("TMPDIR");
  EXPECT_EQ(fallback,
            std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/p-" + std::to_string(getuid()));
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(SingleInstance::PrivateFolder("p"), fallback);
  if (saved != nullptr) setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
}

}  // namespace
}  // namespace glacien::platform
