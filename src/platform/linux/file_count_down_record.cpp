/*
 * Keeps a count-down's deadline in a small file, so that another run of the program on the same
 * boot can find how much time is left. Record stores the deadline as boot-clock milliseconds next
 * to the boot's id. TimeLeft accepts the file only when its header, both fields and this boot's id
 * all match, and returns the deadline less the boot clock now. The clock and the id come from a
 * Boot pair, which ThisBoot fills from the system.
 */
#include "platform/linux/file_count_down_record.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "platform/linux/atomic_file.h"

namespace glacien::platform {

namespace {

constexpr std::string_view kHeader = "glacien count-down 1\n";
constexpr const char* kFileName = "countdown";

std::string BootId() {
  // An unreadable id gives the empty string, which TimeLeft and Record both refuse.
  std::string id = ReadSystemFile("/proc/sys/kernel/random/boot_id").value_or("");
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

Millis BootTimeNow() {
  timespec t{};
  // CLOCK_BOOTTIME keeps counting through suspend and restarts at each boot, hence the boot id
  // stored beside it. E.g. 12 s and 345678901 ns give 12345 ms.
  clock_gettime(CLOCK_BOOTTIME, &t);
  return Millis(static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000);
}

// "<key> <value>\n" at the start of `text`; the value, and `text` moved past the line.
std::optional<std::string_view> Field(std::string_view& text, std::string_view key) {
  if (text.substr(0, key.size() + 1) != std::string(key) + ' ') return std::nullopt;
  const size_t end = text.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  // E.g. the key "boot" on "boot abc\ndeadline 5\n" gives the value "abc" and leaves `text` at
  // "deadline 5\n".
  const std::string_view value = text.substr(key.size() + 1, end - key.size() - 1);
  text.remove_prefix(end + 1);
  return value;
}

}  // namespace

FileCountDownRecord::Boot FileCountDownRecord::ThisBoot() {
  return {BootId, BootTimeNow};
}

FileCountDownRecord::FileCountDownRecord(std::filesystem::path file, Boot boot)
    : file_(std::move(file)), boot_(std::move(boot)) {}

std::optional<Millis> FileCountDownRecord::TimeLeft() {
  std::optional<std::string> content;
  try {
    content = ReadWholeFile(file_);
  } catch (const std::exception&) {
    return std::nullopt;  // a link or a folder in its place: not ours
  }
  if (!content) return std::nullopt;
  std::string_view text = *content;
  if (text.substr(0, kHeader.size()) != kHeader) return std::nullopt;
  text.remove_prefix(kHeader.size());
  const std::optional<std::string_view> boot = Field(text, "boot");
  const std::optional<std::string_view> deadline = Field(text, "deadline");
  const std::string thisBoot = boot_.id();
  // Anything after the deadline line, an empty id or another boot's id makes the file count for
  // nothing.
  if (!boot || !deadline || !text.empty() || thisBoot.empty() || *boot != thisBoot)
    return std::nullopt;
  int64_t at = 0;
  const auto [end, error] =
      std::from_chars(deadline->data(), deadline->data() + deadline->size(), at);
  // The whole field must be a non-negative number.
  if (error != std::errc() || end != deadline->data() + deadline->size() || at < 0)
    return std::nullopt;
  // Negative once the deadline has passed; e.g. a deadline of 90000 with now at 60000 gives 30000
  // ms.
  return Millis(at) - boot_.now();
}

void FileCountDownRecord::Record(Millis left) {
  const std::string id = boot_.id();
  if (id.empty())
    throw std::runtime_error("The boot's id cannot be read: the count-down is not recorded.");
  const std::filesystem::path folder = file_.parent_path();
  // Checked before the mkdir, so a folder that another user made is not written into; a folder
  // made here is this user's only.
  RefuseForeignFolder(folder);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error("Cannot create " + folder.string() + ": " + std::strerror(errno));
  const Millis deadline = boot_.now() + left;
  ReplaceFileAtomically(file_, std::string(kHeader) + "boot " + id + "\ndeadline " +
                                   std::to_string(deadline.count()) + "\n");
}

void FileCountDownRecord::Forget() {
  // A file that is already gone is not an error.
  if (::unlink(file_.c_str()) != 0 && errno != ENOENT)
    throw std::runtime_error("Cannot remove " + file_.string() + ": " + std::strerror(errno));
}

std::optional<std::filesystem::path> FileCountDownRecord::PathFrom(const char* runtimeDirectory,
                                                                   const char* xdgRuntimeDir) {
  if (runtimeDirectory != nullptr) {
    const std::string_view list = runtimeDirectory;
    // Only the first entry of a colon-separated list counts, and only when it is absolute:
    // "/run/a:/run/b" gives "/run/a/countdown". A relative first entry falls through to
    // XDG_RUNTIME_DIR.
    const std::filesystem::path first(std::string(list.substr(0, list.find(':'))));
    if (first.is_absolute()) return first / kFileName;
  }
  if (xdgRuntimeDir != nullptr) {
    const std::filesystem::path user(xdgRuntimeDir);
    if (user.is_absolute()) return user / "glacien" / kFileName;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> FileCountDownRecord::PathOfThisProcess() {
  return PathFrom(std::getenv("RUNTIME_DIRECTORY"), std::getenv("XDG_RUNTIME_DIR"));
}

}  // namespace glacien::platform
