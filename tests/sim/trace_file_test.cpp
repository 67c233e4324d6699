/*
 * Checks `OpenTraceFile` on Linux. A new trace file is mode 0600, close-on-exec and blocking. An
 * old file of the user's own is emptied. A symbolic link, a fifo, a device, another user's file or
 * a missing folder is refused with a message naming the path and the reason. Open descriptors are
 * found through /proc/self/fd.
 */
#include "sim/trace_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "support/temp_dir.h"

namespace glacien::sim {
namespace {

using glacien::testing::ReadFileBytes;
using glacien::testing::TempDir;
using glacien::testing::WriteFileBytes;

// The descriptor this process holds on `path`, or -1.
int DescriptorOf(const std::filesystem::path& path) {
  // Each entry is a link named by a descriptor number that points at the opened file.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // With an error code, an entry that cannot be read yields an empty path instead of throwing.
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec) == path)
      return std::stoi(entry.path().filename().string());
  }
  return -1;
}

TEST(TraceFile, NewFileIsPrivateClosedOnExecBlockingAndTakesTheLines) {
  TempDir dir;
  const auto path = dir / "t.trace";
  {
    auto out = OpenTraceFile(path.string());
    const int fd = DescriptorOf(path);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    *out << "12:00:00.000 init" << '\n';
    out->flush();
    // After the flush the file holds exactly the 18-byte line.
    EXPECT_EQ(ReadFileBytes(path), "12:00:00.000 init\n");
    *out << std::string(10000, 'x');
  }
  // The 10000 unflushed bytes still reach the file when `out` is destroyed at the end of the
  // scope.
  EXPECT_EQ(std::filesystem::file_size(path), 18u + 10000u);
}

TEST(TraceFile, AnOwnOldTraceIsEmptied) {
  TempDir dir;
  const auto path = dir / "t.trace";
  // The earlier content must be dropped, not appended to.
  WriteFileBytes(path, "an old trace\n");
  auto out = OpenTraceFile(path.string());
  *out << "new\n" << std::flush;
  EXPECT_EQ(ReadFileBytes(path), "new\n");
}

// Each case leaves what stands at the name untouched and says why in the message.
TEST(TraceFile, RefusesWhatIsNotAFileOfThisUser) {
  TempDir dir;
  const auto victim = dir / "victim";
  WriteFileBytes(victim, "keep me");
  const auto link = dir / "link";
  std::filesystem::create_symlink(victim, link);
  const auto fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Passing the effective user id plus one as the expected owner makes the file this process wrote
  // count as another user's.
  const unsigned stranger = static_cast<unsigned>(::geteuid()) + 1;

  struct Case {
    std::string path;
    std::function<void(const std::string&)> open;
    std::string says;
  };
  const auto asUser = [](const std::string& p) { OpenTraceFile(p); };
  const Case cases[] = {
      {link.string(), asUser, "symbolic link"},
      {fifo.string(), asUser, "not a regular file"},
      {"/dev/null", asUser, "not a regular file"},
      {victim.string(), [&](const std::string& p) { OpenTraceFile(p, stranger); },
       "belongs to another user"},
      {(dir / "missing" / "t.trace").string(), asUser, "No such file"},
  };
  // Each refusal must name the path and contain the case's reason text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      c.open(c.path);
      ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("cannot write the trace file '" + c.path + "'"), std::string::npos)
          << message;
      EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
  }
  // Neither the link's target nor the fifo is changed by the refused opens.
  EXPECT_EQ(ReadFileBytes(victim), "keep me");
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

}  // namespace
}  // namespace glacien::sim
