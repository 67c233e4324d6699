/*
 * Makes a firmware file from a HEX file and writes it out whole. MakeFirmwareFile refuses an
 * output that is the input, reads the input, converts it with MakeKfw and hands the text to
 * WriteFileWhole. WriteFileWhole writes to a hidden, randomly named temporary file beside the
 * target, syncs it and renames it onto the target, removing the temporary file on any failure.
 * Exit statuses are 2 when the output names the input, 1 for any other failure, and 0 after a
 * write.
 */
#include "tools/mkkfw/mkkfw_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "common/utf8_path.h"
#include "reflash/core/reflash_flow.h"
#include "tools/mkkfw/make_kfw.h"

#ifndef O_NOFOLLOW
// Where the platform lacks one of these flags it becomes 0, so OR-ing it into the open flags
// changes nothing.
#define O_NOFOLLOW 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace glacien::mkkfw {

namespace fs = std::filesystem;

namespace {

// How many random temporary names are tried while each one already exists.
constexpr int kNameTries = 100;

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const auto n = ::write(fd, text.data() + done, static_cast<unsigned>(text.size() - done));
    // An interrupted write is retried; a write of zero bytes counts as a failure, so the loop
    // cannot spin forever.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Names are UTF-8; Windows takes them wide, where the ANSI code page cannot hold every name.
int OpenNew(const fs::path& path) {
#ifdef _WIN32
  return ::_wopen(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0666);
#else
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_BINARY,
                0666);
#endif
}

bool Sync(int fd) {
#ifdef _WIN32
  return ::_commit(fd) == 0;
#else
  return ::fsync(fd) == 0;
#endif
}

}  // namespace

bool WriteFileWhole(const std::string& path, const std::string& text, std::string& problem) {
  const fs::path target = PathFromUtf8(path);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::random_device random;
  fs::path temporary;
  int fd = -1;
  for (int i = 0; i < kNameTries && fd < 0; ++i) {
    temporary = folder / PathFromUtf8("." + Utf8FromPath(target.filename()) + "." +
                                      std::to_string(random()) + ".tmp");
    // O_EXCL: a name someone planted (a link to another file) is never opened, only skipped.
    fd = OpenNew(temporary);
    // Only a name that already exists is worth another try; any other error stops the loop, and
    // its errno is what gets reported.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    problem = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  const bool written = WriteAll(fd, text) && Sync(fd);
  // errno is saved before close, which may overwrite it.
  const int writeErrno = errno;
  const bool closed = ::close(fd) == 0;
  std::error_code ec;
  if (!written || !closed) {
    fs::remove(temporary, ec);
    // When the write succeeded and only close failed, the close's errno is the one reported.
    problem = "cannot write '" + path + "': " + std::strerror(written ? errno : writeErrno);
    return false;
  }
  fs::rename(temporary, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    problem = "cannot write '" + path + "': " + ec.message();
    return false;
  }
  return true;
}

int MakeFirmwareFile(const std::string& input, const std::string& output,
                     const std::string& warning, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  // With an error code, equivalent gives false when either path does not exist, so a new output
  // file passes this check.
  if (fs::equivalent(PathFromUtf8(input), PathFromUtf8(output), ec)) {
    err << "mkkfw: '" << output << "' is the input file; name another file for the output\n";
    return 2;
  }
  std::string hex, problem;
  if (!reflash::ReadFirmwareFile(input, hex, problem)) {
    err << "mkkfw: " << input << ": " << problem << "\n";
    return 1;
  }
  const MakeResult made = MakeKfw(hex, warning);
  if (!made.ok) {
    err << "mkkfw: " << input << ": " << made.error << "\n";
    return 1;
  }
  if (!WriteFileWhole(output, made.kfw, problem)) {
    err << "mkkfw: " << problem << "\n";
    return 1;
  }
  out << "mkkfw: wrote " << output << ": " << made.summary << "\n";
  return 0;
}

}  // namespace glacien::mkkfw
