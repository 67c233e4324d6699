#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace glacien::platform {

// The rename(2) step, replaceable so that tests can make it fail.
using RenameFunction = std::function<int(const char* from, const char* to)>;
// Looks at the bytes read back from the temporary file before it replaces the old one; throws
// to keep the old file.
using VerifyFunction = std::function<void(std::string_view readBack)>;

// Replaces the file with `data`: written to a temporary file created exclusively in the same
// folder (never through a symlink), flushed to the disk, read back and verified, then renamed
// over the old one, so that a crash at any moment leaves the whole old or the whole new file.
// Throws std::runtime_error naming the file and the reason; the temporary file is removed then.
// While it is written the temporary file is locked, so that CleanStrayTemporaries can tell a
// stray of a killed writer from the file of a running one. The new file is this user's only,
// unless `permissions` are given (for a file that another user's program reads).
void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view data,
                           const RenameFunction& rename = RenameFunction(),
                           const VerifyFunction& verify = VerifyFunction(),
                           std::optional<unsigned> permissions = std::nullopt);

// The same for a file too big to hold in memory: `write` fills the temporary file through its
// descriptor (its name for messages) and checks what it wrote; a throw keeps the old file.
using WriteFunction = std::function<void(int fd, const std::string& name)>;
void ReplaceFileAtomicallyBy(const std::filesystem::path& path, const WriteFunction& write);

// The whole file; nothing when it does not exist. A symlink is not followed and anything but a
// regular file is refused. Other failures throw std::runtime_error naming the file and the
// reason.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// The whole of a file of the system (/proc, udev's rules), links followed; nothing when it
// cannot be opened or read. Close-on-exec, as every descriptor of the programs: a program started
// on another thread meanwhile must not inherit it.
std::optional<std::string> ReadSystemFile(const std::filesystem::path& path);

// Throws std::runtime_error naming the folder when it exists and belongs to another user (by
// default, to anyone but this process's effective user): what lies in a shared folder may be a
// stranger's. A missing folder passes; it is made as this user's.
void RefuseForeignFolder(const std::filesystem::path& folder);
void RefuseForeignFolder(const std::filesystem::path& folder, unsigned ownerUid);

// Appends what is left to read from the descriptor to `text`, retrying interrupted reads.
// False with errno set when a read fails.
bool ReadToEnd(int fd, std::string& text);

// Removes what writers of `path` killed in the middle of ReplaceFileAtomically left behind: the
// regular files of this user named "<name>.XXXXXX" beside it that no running writer holds.
// Returns how many went; failures are ignored (a stray costs only disk space).
int CleanStrayTemporaries(const std::filesystem::path& path);

}  // namespace glacien::platform
