#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "unitpanel/ui/single_instance.h"

namespace glacien::unitpanel::ui {
namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString name = QDir(dir.path()).filePath("unitpanel");
};

TEST_F(SingleInstanceTest, LaterStartKnocksAndTheFirstHearsIt) {
  SingleInstance first;
  int knocks = 0;
  first.onKnock = [&] { ++knocks; };
  ASSERT_TRUE(first.Claim(name));

  SingleInstance second;
  EXPECT_FALSE(second.Claim(name));
  QTRY_COMPARE_WITH_TIMEOUT(knocks, 1, 5000);
  SingleInstance third;
  EXPECT_FALSE(third.Claim(name));
  QTRY_COMPARE_WITH_TIMEOUT(knocks, 2, 5000);
}

TEST_F(SingleInstanceTest, SocketLeftByACrashedInstanceDoesNotBlockTheNextStart) {
  // A bound socket file with nobody listening: what a killed instance leaves behind.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray path = name.toLocal8Bit();
  ASSERT_LT(static_cast<size_t>(path.size()), sizeof(address.sun_path));
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  close(fd);
  ASSERT_TRUE(QFile::exists(name));

  SingleInstance next;
  int knocks = 0;
  next.onKnock = [&] { ++knocks; };
  ASSERT_TRUE(next.Claim(name));
  SingleInstance later;
  EXPECT_FALSE(later.Claim(name));
  QTRY_COMPARE_WITH_TIMEOUT(knocks, 1, 5000);
}

TEST_F(SingleInstanceTest, FirstInstanceGoneFreesTheName) {
  {
    SingleInstance first;
    ASSERT_TRUE(first.Claim(name));
  }
  SingleInstance next;
  EXPECT_TRUE(next.Claim(name));
}

}  // namespace
}  // namespace glacien::unitpanel::ui
