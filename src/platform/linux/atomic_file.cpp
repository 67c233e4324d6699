#include "platform/linux/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace glacien::platform {

namespace {

std::string Reason(int error) {
  return std::strerror(error);
}

std::runtime_error Failure(const std::string& what, const std::filesystem::path& path, int error) {
  return std::runtime_error(what + " " + path.string() + ": " + Reason(error));
}

// Closes the descriptor and removes the temporary file unless the rename took it.
class TempFile {
 public:
  explicit TempFile(const std::filesystem::path& target) : name_(target.string() + ".XXXXXX") {
    fd_ = ::mkstemp(name_.data());
    if (fd_ < 0) throw Failure("cannot create a temporary file beside", target, errno);
  }
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!renamed_) ::unlink(name_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }
  void MarkRenamed() { renamed_ = true; }

 private:
  std::string name_;
  int fd_ = -1;
  bool renamed_ = false;
};

void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the rename has happened; only its durability is at stake
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view data,
                           const RenameFunction& rename) {
  TempFile temp(path);
  while (!data.empty()) {
    const ssize_t written = ::write(temp.fd(), data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw Failure("cannot write", temp.name(), errno);
    }
    data.remove_prefix(static_cast<size_t>(written));
  }
  if (::fsync(temp.fd()) != 0) throw Failure("cannot flush", temp.name(), errno);
  if (temp.Close() != 0) throw Failure("cannot write", temp.name(), errno);
  const int renamed = rename ? rename(temp.name().c_str(), path.c_str())
                             : ::rename(temp.name().c_str(), path.c_str());
  if (renamed != 0) throw Failure("cannot replace", path, errno);
  temp.MarkRenamed();
  SyncFolder(path.parent_path());
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw Failure("cannot open", path, errno);
  }
  std::string text;
  char buffer[16384];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw Failure("cannot read", path, error);
    }
    text.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return text;
}

}  // namespace glacien::platform
