/*
 * Checks how SingleInstance claims a per-user folder with a Unix socket called socket inside it,
 * and how a later start fails to claim and knocks on the first instance instead. The fixture gives
 * each test a folder path under a fresh temporary directory. The tests use raw POSIX calls to
 * build stale sockets, folders that cannot be trusted, a listener owned by another user, and peers
 * that flood or stay idle. They then check Claim's result, the problem() text, the knock count and
 * whether the socket file exists. Knocks are delivered through the event loop, so the counts are
 * awaited with QTRY_COMPARE and not read at once.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "unitpanel/ui/single_instance.h"

namespace glacien::unitpanel::ui {
namespace {

// The uid the tests give a folder or a listening socket to, so that it belongs to a user other
// than the one running the test.
constexpr uid_t kNobody = 65534;

// The copy adds no terminator; the zero-filled struct supplies it as long as the path is shorter
// than sun_path, which the EXPECT checks.
sockaddr_un Address(const QString& name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray path = name.toLocal8Bit();
  EXPECT_LT(static_cast<size_t>(path.size()), sizeof(address.sun_path));
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  return address;
}

// A plain client socket, as any local process could open one.
int Connect(const QString& name) {
  // The socket is non-blocking, so the flood's sends return at once when the listener stops
  // reading; a failed connect closes the socket and returns -1.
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
  // A result of 0 means the peer closed, and any error other than would-block (a reset, for
  // example) also counts as dropped; EAGAIN means the connection is still open with nothing to
  // read.
  const ssize_t got = recv(fd, &byte, 1, MSG_DONTWAIT);
  return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  // Neither path is created here, so Claim or the test itself has to make the folder.
  QString folder = QDir(dir.path()).filePath("unitpanel");
  QString socketName = QDir(folder).filePath("socket");
};

TEST_F(SingleInstanceTest, LaterStartKnocksAndTheFirstHearsIt) {
  SingleInstance first;
  int knocks = 0;
  first.onKnock = [&] { ++knocks; };
  ASSERT_TRUE(first.Claim(folder));
  EXPECT_TRUE(first.problem().isEmpty()) << first.problem().toStdString();
  struct stat st {};
  ASSERT_EQ(stat(folder.toLocal8Bit().constData(), &st), 0);
  // Claim must have created the folder with owner-only permissions.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  SingleInstance second;
  // Each failed claim is one knock on the first instance, so the count goes to 1 here and to 2
  // after the third claim.
  EXPECT_FALSE(second.Claim(folder));
  QTRY_COMPARE_WITH_TIMEOUT(knocks, 1, 5000);
  SingleInstance third;
  EXPECT_FALSE(third.Claim(folder));
  QTRY_COMPARE_WITH_TIMEOUT(knocks, 2, 5000);
}

TEST_F(SingleInstanceTest, SocketLeftByACrashedInstanceDoesNotBlockTheNextStart) {
  // A bound socket file with nobody listening: what a killed instance leaves behind.
  ASSERT_EQ(mkdir(folder.toLocal8Bit().constData(), 0700), 0);
  // The socket is bound but never listens and is then closed, which leaves the file behind with
  // nobody accepting on it.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  const sockaddr_un address = Address(socketName);
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  close(fd);
  ASSERT_TRUE(QFile::exists(socketName));

  SingleInstance next;
  int knocks = 0;
  next.onKnock = [&] { ++knocks; };
  // Claim must take over the stale file instead of taking it for a running instance.
  ASSERT_TRUE(next.Claim(folder));
  SingleInstance later;
  EXPECT_FALSE(later.Claim(folder));
  QTRY_COMPARE_WITH_TIMEOUT(knocks, 1, 5000);
}

TEST_F(SingleInstanceTest, FirstInstanceGoneFreesTheName) {
  {
    SingleInstance first;
    ASSERT_TRUE(first.Claim(folder));
  }
  SingleInstance next;
  EXPECT_TRUE(next.Claim(folder));
}

TEST_F(SingleInstanceTest, AFolderThatIsNotTheUsersOwnIsNeitherUsedNorTrusted) {
  const QByteArray path = folder.toLocal8Bit();
  struct Case {
    const char* name;
    bool needsRoot;  // to give a folder away
    std::function<void()> make;
  };
  // Each case makes the folder untrustworthy in a different way: writable by others, a symlink, or
  // owned by another user.
  const Case cases[] = {
      {"open to others", false,
       [&] {
         ASSERT_EQ(mkdir(path.constData(), 0700), 0);
         ASSERT_EQ(chmod(path.constData(), 0777), 0);
       }},
      {"a symlink to a private folder", false,
       [&] {
         const QByteArray target = QDir(dir.path()).filePath("elsewhere").toLocal8Bit();
         ASSERT_EQ(mkdir(target.constData(), 0700), 0);
         ASSERT_EQ(symlink(target.constData(), path.constData()), 0);
       }},
      {"another user's", true,
       [&] {
         ASSERT_EQ(mkdir(path.constData(), 0700), 0);
         ASSERT_EQ(chown(path.constData(), kNobody, kNobody), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The chown case runs only as root; otherwise it is skipped without a note.
    if (c.needsRoot && getuid() != 0) continue;
    // The temporary directory is emptied between cases, so each case starts with no folder.
    QDir(dir.path()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(dir.path()));
    c.make();
    SingleInstance start;
    // Claim still returns true so the program can run, but problem() names the folder and no
    // socket file is made.
    EXPECT_TRUE(start.Claim(folder));  // runs, but says why it cannot check
    EXPECT_TRUE(start.problem().contains(folder)) << start.problem().toStdString();
    EXPECT_FALSE(QFile::exists(socketName));
  }
}

// Another local user listening where this user's control centre would knock: the start must not
// end on its word, and the user is told.
TEST_F(SingleInstanceTest, AListenerOfAnotherUserIsNotTakenForARunningInstance) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  ASSERT_EQ(mkdir(folder.toLocal8Bit().constData(), 0700), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The child binds while still root, then drops to kNobody before listen, so the kernel records
  // the other user as the listener. It writes to the pipe once it is listening and then waits to
  // be killed.
  const pid_t stranger = fork();
  ASSERT_GE(stranger, 0);
  if (stranger == 0) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = Address(socketName);
    // The kernel records the listener's user at listen().
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0 || listen(fd, 8) != 0)
      _exit(1);
    [[maybe_unused]] const ssize_t sent = write(ready[1], "r", 1);
    for (;;) pause();
  }
  char byte = 0;
  // Blocks until the child is listening; if the child exits first, the read fails and so does the
  // assert.
  ASSERT_EQ(read(ready[0], &byte, 1), 1);

  SingleInstance start;
  // The claim succeeds even though something answers on the socket, and problem() says it belongs
  // to another user.
  EXPECT_TRUE(start.Claim(folder));
  EXPECT_TRUE(start.problem().contains("belongs to another user")) << start.problem().toStdString();
  kill(stranger, SIGKILL);
  waitpid(stranger, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
}

// Peers that flood or say nothing cost a few bytes each, only so many are heard at once, and all
// are let go after the time-out; a real knock is still heard afterwards.
TEST_F(SingleInstanceTest, FloodingAndIdlePeersAreBoundedAndDropped) {
  constexpr int kIdleMs = 300;
  // Passes nullptr first and an idle time-out of 300 ms.
  SingleInstance first(nullptr, kIdleMs);
  int knocks = 0;
  first.onKnock = [&] { ++knocks; };
  ASSERT_TRUE(first.Claim(folder));

  std::vector<int> peers;
  // There are 40 connection attempts, and only the ones that succeed are kept, since the listener
  // may stop accepting some.
  for (int i = 0; i < 40; ++i) {
    const int fd = Connect(socketName);
    if (fd >= 0) peers.push_back(fd);
  }
  ASSERT_FALSE(peers.empty());
  // The test sends 1 MiB per round for 50 rounds: if the instance read everything, 50 MiB would
  // arrive, and the check below requires less.
  const std::string flood(1 << 20, 'x');
  size_t flooded = 0;
  for (int round = 0; round < 50; ++round) {
    const ssize_t sent = send(peers[0], flood.data(), flood.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) flooded += static_cast<size_t>(sent);
    QTest::qWait(5);
    EXPECT_LE(first.peerCount(), SingleInstance::kMaxPeers);
  }
  // Waiting three times the idle limit gives every peer time to be dropped.
  QTest::qWait(kIdleMs * 3);
  EXPECT_EQ(first.peerCount(), 0);
  for (const int fd : peers) {
    EXPECT_TRUE(Dropped(fd)) << "peer " << fd << " is still held";
    close(fd);
  }
  EXPECT_LT(flooded, flood.size() * 50) << "the flood was read without limit";
  // Neither the flood nor the idle peers count as knocks, while a real later start still does.
  EXPECT_EQ(knocks, 0);

  SingleInstance second;
  EXPECT_FALSE(second.Claim(folder));
  QTRY_COMPARE_WITH_TIMEOUT(knocks, 1, 5000);
}

// XDG_RUNTIME_DIR is used only while that folder is owner-only. At mode 0777, or when the variable
// is unset, the result falls back to the temp folder with "p-" plus the uid.
TEST(SingleInstancePrivateFolder, IsTheUsersRuntimeFolderOrAPerUserTemporaryOne) {
  QTemporaryDir runtime;
  ASSERT_EQ(chmod(runtime.path().toLocal8Bit().constData(), 0700), 0);
  const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  EXPECT_EQ(SingleInstance::PrivateFolder("p"), QDir(runtime.path()).filePath("p"));
  ASSERT_EQ(chmod(runtime.path().toLocal8Bit().constData(), 0777), 0);
  const QString fallback = SingleInstance::PrivateFolder("p");
  EXPECT_EQ(fallback, QDir(QDir::tempPath()).filePath("p-" + QString::number(getuid())));
  qunsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(SingleInstance::PrivateFolder("p"), fallback);
  // The caller's value is put back only if it was not empty.
  if (!saved.isEmpty()) qputenv("XDG_RUNTIME_DIR", saved);
}

}  // namespace
}  // namespace glacien::unitpanel::ui
