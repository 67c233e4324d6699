/*
 * Opens the stream the trace is written to. On Windows it is a truncating std::ofstream at the
 * UTF-8 path. Elsewhere the name is opened without following a symlink and without waiting on a
 * FIFO, and the open descriptor is checked to be a regular file of the expected owner. Only then
 * is it emptied and wrapped in an ostream whose buffer owns the descriptor and closes it. Every
 * failure throws a runtime_error from CannotWrite naming the path and the reason.
 */
#include "sim/trace_file.h"

#include <stdexcept>

#ifdef _WIN32
#include <fstream>

#include "common/utf8_path.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <streambuf>
#endif

namespace glacien::sim {

namespace {

std::runtime_error CannotWrite(const std::string& path, const std::string& why) {
  return std::runtime_error("cannot write the trace file '" + path + "': " + why);
}

}  // namespace

#ifdef _WIN32

std::unique_ptr<std::ostream> OpenTraceFile(const std::string& utf8Path) {
  auto out =
      std::make_unique<std::ofstream>(PathFromUtf8(utf8Path), std::ios::out | std::ios::trunc);
  if (!*out) throw CannotWrite(utf8Path, "it cannot be created");
  return out;
}

#else

namespace {

// A stream over a descriptor it owns; the trace flushes every line, so the buffer only saves
// the calls within one.
class DescriptorBuffer final : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
  // Flushes what is still buffered before closing, so lines written without a final flush still
  // reach the file; a failed write here goes unreported.
  ~DescriptorBuffer() override {
    sync();
    ::close(fd_);
  }
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

 protected:
  // Called when the put area is full: it is emptied to the descriptor, then c goes into the freed
  // space unless c is eof, which only asks for the flush.
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  // Loops over partial writes and retries a write cut short by a signal; a zero or failed write
  // returns false with the buffer left unchanged, and only full success resets the put area.
  bool Drain() {
    const char* next = pbase();
    while (next < pptr()) {
      const ssize_t n = ::write(fd_, next, static_cast<size_t>(pptr() - next));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      next += n;
    }
    setp(buffer_, buffer_ + sizeof buffer_);
    return true;
  }

  int fd_;
  char buffer_[4096];
};

class DescriptorStream final : public std::ostream {
 public:
  // The base is built before buffer_ exists, so it starts with no buffer; rdbuf then attaches
  // buffer_ and clears the badbit the null buffer set.
  explicit DescriptorStream(int fd) : std::ostream(nullptr), buffer_(fd) { rdbuf(&buffer_); }

 private:
  DescriptorBuffer buffer_;
};

}  // namespace

std::unique_ptr<std::ostream> OpenTraceFile(const std::string& utf8Path) {
  return OpenTraceFile(utf8Path, static_cast<unsigned>(::geteuid()));
}

std::unique_ptr<std::ostream> OpenTraceFile(const std::string& utf8Path, unsigned ownerUid) {
  // O_NONBLOCK: a FIFO at the name would otherwise hold the open until a reader comes. Nothing
  // is truncated before the file is known to be ours.
  const int fd =
      ::open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  constexpr const char* kNotAFile = "it is not a regular file (a FIFO or a device); name a file";
  if (fd < 0) {
    // A FIFO without a reader answers a non-blocking open with ENXIO.
    if (errno == ENXIO) throw CannotWrite(utf8Path, kNotAFile);
    if (errno == ELOOP)
      throw CannotWrite(utf8Path,
                        "it is a symbolic link, which is not followed; name a file "
                        "of your own");
    throw CannotWrite(utf8Path, std::strerror(errno));
  }
  struct stat st {};
  std::string wrong;
  // Every check uses the open descriptor, not the name, so what is checked is what gets written.
  // Truncation comes only after the type and owner pass, and replacing the status flags clears
  // O_NONBLOCK so later writes wait rather than fail.
  if (::fstat(fd, &st) != 0)
    wrong = std::strerror(errno);
  else if (!S_ISREG(st.st_mode))
    wrong = kNotAFile;
  else if (st.st_uid != ownerUid)
    wrong = "it belongs to another user; name a file of your own";
  else if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, O_WRONLY) != 0)
    wrong = std::strerror(errno);
  // The descriptor is closed on each refusal here, so none is left open.
  if (!wrong.empty()) {
    ::close(fd);
    throw CannotWrite(utf8Path, wrong);
  }
  return std::make_unique<DescriptorStream>(fd);
}

#endif

}  // namespace glacien::sim
