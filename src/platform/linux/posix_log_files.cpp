#include "platform/linux/posix_log_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "platform/linux/atomic_file.h"

namespace glacien::platform {

namespace {

std::runtime_error Failure(const std::string& what, const std::filesystem::path& file, int error) {
  return std::runtime_error("The log " + file.string() + " cannot be " + what + ": " +
                            std::strerror(error));
}

std::runtime_error NotARegularFile(const std::filesystem::path& file) {
  return std::runtime_error("The log " + file.string() +
                            " is not a regular file (a symbolic link, a folder or a device) and "
                            "is left alone; move it away so that a new log can begin.");
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// O_NONBLOCK keeps a planted FIFO from holding the program at open; regular files ignore it.
constexpr int kOpenFlags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

// The logs of a folder another user owns are not ours to read, repair or append to.
void RefuseForeignLogFolder(const std::filesystem::path& file) {
  try {
    RefuseForeignFolder(file.parent_path());
  } catch (const std::exception& e) {
    throw std::runtime_error("The log " + file.string() + " is not used: " + e.what());
  }
}

// Opens an existing log; -1 with errno ENOENT when it is missing, throws on anything else.
int OpenLog(const std::filesystem::path& file, int mode, const char* what) {
  const int fd = ::open(file.c_str(), mode | kOpenFlags);
  if (fd < 0) {
    if (errno == ENOENT) return -1;
    if (errno == ELOOP || errno == ENXIO || errno == EISDIR) throw NotARegularFile(file);
    throw Failure(what, file, errno);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    throw Failure(what, file, error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw NotARegularFile(file);
  }
  return fd;
}

off_t SizeOf(int fd, const std::filesystem::path& file) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw Failure("read", file, errno);
  return st.st_size;
}

void WriteAll(int fd, std::string_view data, const std::filesystem::path& file) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw Failure("written", file, errno);
    }
    data.remove_prefix(static_cast<size_t>(written));
  }
}

void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the entry exists; only its durability is at stake
  ::fsync(fd);
  ::close(fd);
}

bool IsLineEnd(char c) {
  return c == '\n' || c == '\r';
}

// Where the whole lines end: a crash can cut an append anywhere, and a record cut short would
// shift the columns of whatever follows it. Reads backwards from the end in small steps.
off_t WholeLinesEnd(int fd, off_t size, const std::filesystem::path& file) {
  char buffer[4096];
  off_t end = size;
  while (end > 0) {
    const off_t start = end > static_cast<off_t>(sizeof buffer) ? end - sizeof buffer : 0;
    const size_t length = static_cast<size_t>(end - start);
    const ssize_t got = ::pread(fd, buffer, length, start);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Failure("read", file, errno);
    }
    if (static_cast<size_t>(got) != length) throw Failure("read", file, EIO);
    for (size_t i = length; i > 0; --i) {
      if (IsLineEnd(buffer[i - 1])) return start + static_cast<off_t>(i);
    }
    end = start;
  }
  return 0;
}

// Cuts an unfinished last line; true when no whole line is left.
bool CutTornEnd(int fd, off_t size, const std::filesystem::path& file) {
  if (size == 0) return false;
  char last = 0;
  if (::pread(fd, &last, 1, size - 1) != 1) throw Failure("read", file, errno ? errno : EIO);
  if (IsLineEnd(last)) return false;
  const off_t whole = WholeLinesEnd(fd, size, file);
  if (::ftruncate(fd, whole) != 0 || ::fsync(fd) != 0) throw Failure("repaired", file, errno);
  return whole == 0;
}

}  // namespace

void PosixLogFiles::Append(const std::filesystem::path& file, std::string_view head,
                           std::string_view line) {
  RefuseForeignLogFolder(file);
  int fd = OpenLog(file, O_RDWR | O_APPEND, "written");
  if (fd < 0) {
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | kOpenFlags, 0666);
    if (fd < 0) {
      if (errno != EEXIST) throw Failure("created", file, errno);
      // Another writer made it in between: append to theirs.
      return Append(file, head, line);
    }
    Descriptor created(fd);
    std::string text(head);
    text += line;
    try {
      WriteAll(fd, text, file);
      if (::fsync(fd) != 0) throw Failure("written", file, errno);
    } catch (...) {
      ::unlink(file.c_str());
      throw;
    }
    if (created.Close() != 0) throw Failure("written", file, errno);
    SyncFolder(file.parent_path());
    return;
  }
  Descriptor log(fd);
  // Nothing whole left means the crash cut the first write: the table begins again.
  const bool emptied = CutTornEnd(fd, SizeOf(fd, file), file);
  const off_t before = SizeOf(fd, file);
  try {
    WriteAll(fd, emptied ? std::string(head) + std::string(line) : std::string(line), file);
    if (::fsync(fd) != 0) throw Failure("written", file, errno);
  } catch (...) {
    // A full disk may have taken part of the line: take it back.
    if (::ftruncate(fd, before) == 0) ::fsync(fd);
    throw;
  }
  if (log.Close() != 0) throw Failure("written", file, errno);
}

void PosixLogFiles::DropTornEnd(const std::filesystem::path& file) {
  RefuseForeignLogFolder(file);
  // A trim killed before its rename leaves its temporary copy beside the log.
  CleanStrayTemporaries(file);
  const int fd = OpenLog(file, O_RDWR, "repaired");
  if (fd < 0) return;
  Descriptor log(fd);
  if (CutTornEnd(fd, SizeOf(fd, file), file)) {
    ::unlink(file.c_str());
    SyncFolder(file.parent_path());
  }
}

std::optional<std::string> PosixLogFiles::Read(const std::filesystem::path& file) {
  RefuseForeignLogFolder(file);
  const int fd = OpenLog(file, O_RDONLY, "read");
  if (fd < 0) return std::nullopt;
  Descriptor log(fd);
  std::string text;
  if (!ReadToEnd(fd, text)) throw Failure("read", file, errno);
  return text;
}

std::string PosixLogFiles::ReadAt(const std::filesystem::path& file, uint64_t offset,
                                  size_t length) {
  RefuseForeignLogFolder(file);
  const int fd = OpenLog(file, O_RDONLY, "read");
  if (fd < 0) return {};
  Descriptor log(fd);
  std::string text(length, '\0');
  size_t got = 0;
  while (got < length) {
    const ssize_t n =
        ::pread(fd, text.data() + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Failure("read", file, errno);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  text.resize(got);
  return text;
}

void PosixLogFiles::ReplaceWithTail(const std::filesystem::path& file, std::string_view head,
                                    uint64_t from) {
  RefuseForeignLogFolder(file);
  const int fd = OpenLog(file, O_RDONLY, "read");
  if (fd < 0) return;
  Descriptor log(fd);
  const off_t size = SizeOf(fd, file);
  const off_t start = std::min(static_cast<off_t>(from), size);
  // Reads `length` bytes at `offset` of `source` into `buffer`; a short read means the file
  // changed under us, and a partial copy must not replace it.
  const auto readExactly = [&](int source, char* buffer, size_t length, off_t offset,
                               const std::filesystem::path& name) {
    for (size_t got = 0; got < length;) {
      const ssize_t n =
          ::pread(source, buffer + got, length - got, offset + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw Failure("read", name, n < 0 ? errno : EIO);
      got += static_cast<size_t>(n);
    }
  };
  try {
    ReplaceFileAtomicallyBy(file, [&](int out, const std::string& name) {
      WriteAll(out, head, name);
      char buffer[65536];
      for (off_t at = start; at < size;) {
        const size_t length = static_cast<size_t>(std::min<off_t>(sizeof buffer, size - at));
        readExactly(fd, buffer, length, at, file);
        WriteAll(out, std::string_view(buffer, length), name);
        at += static_cast<off_t>(length);
      }
      // The copy is what replaces the log: it must give back what was written.
      const auto fail = [&] {
        throw std::runtime_error("the disk does not give back what was written to " + name);
      };
      std::string headBack(head.size(), '\0');
      readExactly(out, headBack.data(), head.size(), 0, name);
      if (headBack != head) fail();
      const off_t headSize = static_cast<off_t>(head.size());
      char copy[65536];
      for (off_t at = start; at < size;) {
        const size_t length = static_cast<size_t>(std::min<off_t>(sizeof buffer, size - at));
        readExactly(fd, buffer, length, at, file);
        readExactly(out, copy, length, headSize + (at - start), name);
        if (std::memcmp(buffer, copy, length) != 0) fail();
        at += static_cast<off_t>(length);
      }
    });
  } catch (const std::exception& e) {
    throw std::runtime_error("The log " + file.string() + " cannot be written: " + e.what());
  }
}

std::optional<uint64_t> PosixLogFiles::Size(const std::filesystem::path& file) {
  RefuseForeignLogFolder(file);
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throw Failure("read", file, errno);
  }
  if (!S_ISREG(st.st_mode)) throw NotARegularFile(file);
  return static_cast<uint64_t>(st.st_size);
}

}  // namespace glacien::platform
