/*
 * Replaces a file by way of a locked temporary file in the same folder, which is flushed, read
 * back, checked and then renamed over the target; also reads files without following links or
 * hanging on special files. TempFile owns the temporary file's descriptor and name, and unlinks
 * the file unless MarkRenamed was called after a successful rename. Its flock is what
 * CleanStrayTemporaries tests: a temporary file whose lock can be taken has no writer left, so it
 * is removed. TempFile in turn retries when such a cleaner unlinked its fresh file before the lock
 * was taken.
 */
#include "platform/linux/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace glacien::platform {

namespace {

constexpr size_t kTemporarySuffixLength = 6;  // mkstemp's XXXXXX
constexpr int kCreateAttempts = 5;

std::string Reason(int error) {
  return std::strerror(error);
}

std::runtime_error Failure(const std::string& what, const std::filesystem::path& path, int error) {
  return std::runtime_error(what + " " + path.string() + ": " + Reason(error));
}

std::string ReadAll(int fd, const std::filesystem::path& path) {
  std::string text;
  if (!ReadToEnd(fd, text)) throw Failure("cannot read", path, errno);
  return text;
}

// Closes the descriptor and removes the temporary file unless the rename took it.
class TempFile {
 public:
  explicit TempFile(const std::filesystem::path& target) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
      // Reset on each attempt, since mkostemp replaces the X's in place with the name it made.
      name_ = target.string() + ".XXXXXX";
      // O_EXCL inside: an existing name, a planted symlink included, is never opened.
      fd_ = ::mkostemp(name_.data(), O_CLOEXEC);
      // A failed create is not retried; only a file lost before the lock is.
      if (fd_ < 0) throw Failure("cannot create a temporary file beside", target, errno);
      struct stat st {};
      // A cleaner that took it for a stray in the moment before the lock has unlinked it.
      if (::flock(fd_, LOCK_EX) == 0 && ::fstat(fd_, &st) == 0 && st.st_nlink > 0) return;
      ::close(fd_);
      fd_ = -1;
    }
    throw std::runtime_error("cannot keep a temporary file beside " + target.string());
  }
  ~TempFile() {
    // Unlinked before the close, while the lock is still held, so a cleaner cannot lock the file
    // and remove it too. After the rename the name may already belong to another writer's
    // temporary file, so it is left alone.
    if (!renamed_ && fd_ >= 0) ::unlink(name_.c_str());
    if (fd_ >= 0) ::close(fd_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  void MarkRenamed() { renamed_ = true; }

 private:
  std::string name_;
  int fd_ = -1;
  bool renamed_ = false;
};

void SyncFolder(const std::filesystem::path& folder) {
  // An empty parent means the current folder; the fsync makes the rename itself durable.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the rename has happened; only its durability is at stake
  ::fsync(fd);
  ::close(fd);
}

bool IsTemporaryName(const std::string& name, const std::string& target) {
  // E.g. the target "countdown" (9 characters) matches only names of 16 characters, such as
  // "countdown.a1B2c3": the target, a dot and six ASCII letters or digits.
  if (name.size() != target.size() + 1 + kTemporarySuffixLength) return false;
  if (name.compare(0, target.size(), target) != 0 || name[target.size()] != '.') return false;
  for (size_t i = target.size() + 1; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

bool ReadToEnd(int fd, std::string& text) {
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      // An interrupted read is retried; any other failure leaves errno set for the caller.
      if (errno == EINTR) continue;
      return false;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
}

void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view data,
                           const RenameFunction& rename, const VerifyFunction& verify,
                           std::optional<unsigned> permissions) {
  TempFile temp(path);
  // Before the rename: a reader must never find the file closed to it.
  if (permissions && ::fchmod(temp.fd(), static_cast<mode_t>(*permissions)) != 0)
    throw Failure("cannot set the permissions of", temp.name(), errno);
  // write may take only part of the data, so the loop resumes at what is left.
  for (std::string_view rest = data; !rest.empty();) {
    const ssize_t written = ::write(temp.fd(), rest.data(), rest.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw Failure("cannot write", temp.name(), errno);
    }
    rest.remove_prefix(static_cast<size_t>(written));
  }
  if (::fsync(temp.fd()) != 0) throw Failure("cannot flush", temp.name(), errno);
  // Read back through the same descriptor after the flush, starting from the beginning of the
  // file.
  if (::lseek(temp.fd(), 0, SEEK_SET) != 0) throw Failure("cannot read", temp.name(), errno);
  const std::string readBack = ReadAll(temp.fd(), temp.name());
  if (readBack != data)
    throw std::runtime_error("the disk does not give back what was written to " + temp.name());
  if (verify) verify(readBack);
  const int renamed = rename ? rename(temp.name().c_str(), path.c_str())
                             : ::rename(temp.name().c_str(), path.c_str());
  // errno here is whatever the rename, or the function that replaces it, left behind.
  if (renamed != 0) throw Failure("cannot replace", path, errno);
  temp.MarkRenamed();
  // SyncFolder does not throw, because the new file is already in place.
  SyncFolder(path.parent_path());
}

void ReplaceFileAtomicallyBy(const std::filesystem::path& path, const WriteFunction& write) {
  TempFile temp(path);
  // There is no read-back here, so `write` must check its own output. No permissions are set, so
  // the file keeps the temporary file's permissions.
  write(temp.fd(), temp.name());
  if (::fsync(temp.fd()) != 0) throw Failure("cannot flush", temp.name(), errno);
  if (::rename(temp.name().c_str(), path.c_str()) != 0)
    throw Failure("cannot replace", path, errno);
  temp.MarkRenamed();
  SyncFolder(path.parent_path());
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  // O_NONBLOCK: a FIFO planted at the name must not hang the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    // A missing file is the only failure that gives nothing rather than a throw.
    if (errno == ENOENT) return std::nullopt;
    if (errno == ELOOP)
      throw std::runtime_error("cannot open " + path.string() +
                               ": it is a symbolic link, which is not followed; put the file "
                               "itself there");
    throw Failure("cannot open", path, errno);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    throw Failure("cannot open", path, error);
  }
  // A folder, a device or a FIFO is refused; O_NONBLOCK let the open of a FIFO return so that it
  // gets here.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw std::runtime_error("cannot open " + path.string() +
                             ": it is not a regular file; remove it or put the file itself there");
  }
  try {
    std::string text = ReadAll(fd, path);
    ::close(fd);
    return text;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

std::optional<std::string> ReadSystemFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  const bool read = ReadToEnd(fd, text);
  ::close(fd);
  if (!read) return std::nullopt;
  return text;
}

void RefuseForeignFolder(const std::filesystem::path& folder) {
  RefuseForeignFolder(folder, static_cast<unsigned>(::geteuid()));
}

void RefuseForeignFolder(const std::filesystem::path& folder, unsigned ownerUid) {
  struct stat st {};
  // Followed: a link of ours to a stranger's folder leads to their files all the same.
  if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) {
    // A missing folder passes, so the caller can create it as this user's.
    if (errno == ENOENT) return;
    throw Failure("cannot look at the folder", folder, errno);
  }
  if (st.st_uid != ownerUid)
    throw std::runtime_error("the folder " + folder.string() +
                             " belongs to another user, so nothing in it is used; remove it, or "
                             "point the program at a folder of your own");
}

int CleanStrayTemporaries(const std::filesystem::path& path) {
  // A bare file name has no parent, so the current folder is searched.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  const std::string target = path.filename().string();
  std::error_code ec;
  int removed = 0;
  // A failed listing or step ends the loop quietly and returns the count so far.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::filesystem::path candidate = it->path();
    if (!IsTemporaryName(candidate.filename().string(), target)) continue;
    // Opened without following links and without blocking on a FIFO; a file that cannot be opened
    // is skipped.
    const int fd = ::open(candidate.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    // The lock is free only when no writer holds the file any more.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(candidate.c_str()) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  return removed;
}

}  // namespace glacien::platform
