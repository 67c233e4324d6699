#include "platform/windows/windows_log_files.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/utf8_path.h"
#include "platform/windows/wide_text.h"

namespace glacien::platform {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A link is opened as itself, and a folder opens at all, so that both can be recognised and
// refused rather than followed or mistaken for a missing file.
constexpr DWORD kOpenFlags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
// Writes through such a handle always land at the end of the file, whoever else writes.
constexpr DWORD kAppendAccess =
    FILE_READ_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

std::runtime_error Failure(const std::string& what, const std::filesystem::path& file,
                           DWORD error) {
  return std::runtime_error("The log " + Utf8FromPath(file) + " cannot be " + what + ": " +
                            SystemMessage(error));
}

std::runtime_error NotARegularFile(const std::filesystem::path& file) {
  return std::runtime_error("The log " + Utf8FromPath(file) +
                            " is not a regular file (a link, a folder or a device) and is left "
                            "alone; move it away so that a new log can begin.");
}

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool IsRegular(DWORD attributes) {
  return (attributes &
          (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      if (valid()) CloseHandle(h_);
      h_ = std::exchange(other.h_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  bool Close() {
    const bool closed = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE h_;
};

// Opens an existing log; an invalid handle when it is missing, throws on anything else.
Handle OpenLog(const std::filesystem::path& file, DWORD access, const char* what) {
  Handle log(
      CreateFileW(file.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, kOpenFlags, nullptr));
  if (!log.valid()) {
    const DWORD error = GetLastError();
    if (IsMissing(error)) return Handle();
    throw Failure(what, file, error);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(log.get(), &info)) throw Failure(what, file, GetLastError());
  if (!IsRegular(info.dwFileAttributes) || GetFileType(log.get()) != FILE_TYPE_DISK)
    throw NotARegularFile(file);
  return log;
}

uint64_t SizeOf(HANDLE log, const std::filesystem::path& file) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(log, &size)) throw Failure("read", file, GetLastError());
  return static_cast<uint64_t>(size.QuadPart);
}

// Reads `length` bytes at `offset` without moving anything else.
void ReadExactlyAt(HANDLE log, uint64_t offset, char* buffer, DWORD length,
                   const std::filesystem::path& file) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!ReadFile(log, buffer, length, &got, &at)) throw Failure("read", file, GetLastError());
  if (got != length) throw Failure("read", file, ERROR_HANDLE_EOF);
}

void WriteAll(HANDLE log, std::string_view data, const std::filesystem::path& file) {
  while (!data.empty()) {
    const DWORD step = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(log, data.data(), step, &written, nullptr))
      throw Failure("written", file, GetLastError());
    if (written == 0) throw Failure("written", file, ERROR_WRITE_FAULT);
    data.remove_prefix(written);
  }
}

// Cuts the file to `size` through a second handle on the same file: the append handle may only
// add at the end.
void CutTo(HANDLE log, uint64_t size, const std::filesystem::path& file, const char* what) {
  Handle writer(ReOpenFile(log, GENERIC_READ | GENERIC_WRITE, kShareAll, 0));
  if (!writer.valid()) throw Failure(what, file, GetLastError());
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFileInformationByHandle(writer.get(), FileEndOfFileInfo, &end, sizeof end) ||
      !FlushFileBuffers(writer.get()))
    throw Failure(what, file, GetLastError());
}

bool IsLineEnd(char c) {
  return c == '\n' || c == '\r';
}

// Where the whole lines end: a crash can cut an append anywhere, and a record cut short would
// shift the columns of whatever follows it. Reads backwards from the end in small steps.
uint64_t WholeLinesEnd(HANDLE log, uint64_t size, const std::filesystem::path& file) {
  char buffer[4096];
  uint64_t end = size;
  while (end > 0) {
    const uint64_t start = end > sizeof buffer ? end - sizeof buffer : 0;
    const DWORD length = static_cast<DWORD>(end - start);
    ReadExactlyAt(log, start, buffer, length, file);
    for (DWORD i = length; i > 0; --i) {
      if (IsLineEnd(buffer[i - 1])) return start + i;
    }
    end = start;
  }
  return 0;
}

// Cuts an unfinished last line; true when no whole line is left.
bool CutTornEnd(HANDLE log, const std::filesystem::path& file) {
  const uint64_t size = SizeOf(log, file);
  if (size == 0) return false;
  char last = 0;
  ReadExactlyAt(log, size - 1, &last, 1, file);
  if (IsLineEnd(last)) return false;
  const uint64_t whole = WholeLinesEnd(log, size, file);
  CutTo(log, whole, file, "repaired");
  return whole == 0;
}

// A name beside the log that no other writer of this process or another one picks.
std::filesystem::path TemporaryName(const std::filesystem::path& file) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temp = file;
  temp += L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) + L"-" +
          std::to_wstring(GetTickCount64()) + L".tmp";
  return temp;
}

// The names TemporaryName gives for `prefix` ("<log name>."): digits, '-', digits, '-', digits,
// ".tmp".
bool IsTemporaryName(std::wstring_view name, std::wstring_view prefix) {
  constexpr std::wstring_view kEnd = L".tmp";
  if (!name.starts_with(prefix) || !name.ends_with(kEnd)) return false;
  name = name.substr(prefix.size(), name.size() - prefix.size() - kEnd.size());
  int numbers = 0;
  while (!name.empty()) {
    size_t digits = 0;
    while (digits < name.size() && name[digits] >= L'0' && name[digits] <= L'9') ++digits;
    if (digits == 0) return false;
    ++numbers;
    name.remove_prefix(digits);
    if (name.empty()) break;
    if (name.front() != L'-') return false;
    name.remove_prefix(1);
  }
  return numbers == 3;
}

// A trim killed before its move leaves its temporary copy beside the log. A copy still being
// written is open without sharing, so its removal fails and it stays. Failures cost only disk
// space and are ignored.
void RemoveStrayTemporaries(const std::filesystem::path& file) {
  const std::wstring prefix = file.filename().wstring() + L".";
  const std::filesystem::path pattern = file.parent_path() / (prefix + L"*.tmp");
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (IsTemporaryName(found.cFileName, prefix) && IsRegular(found.dwFileAttributes))
      DeleteFileW((file.parent_path() / found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

void WindowsLogFiles::Append(const std::filesystem::path& file, std::string_view head,
                             std::string_view line) {
  Handle log = OpenLog(file, kAppendAccess, "written");
  if (!log.valid()) {
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    Handle created(CreateFileW(file.c_str(), kAppendAccess | DELETE, kShareAll, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!created.valid()) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
        throw Failure("created", file, error);
      // Another writer made it in between: append to theirs (or refuse what it made).
      log = OpenLog(file, kAppendAccess, "written");
      if (!log.valid()) throw Failure("created", file, error);
    } else {
      std::string text(head);
      text += line;
      try {
        WriteAll(created.get(), text, file);
        if (!FlushFileBuffers(created.get())) throw Failure("written", file, GetLastError());
      } catch (...) {
        // Nothing half-made stays behind: the next append begins the table again.
        FILE_DISPOSITION_INFO gone{};
        gone.DeleteFile = TRUE;
        SetFileInformationByHandle(created.get(), FileDispositionInfo, &gone, sizeof gone);
        throw;
      }
      if (!created.Close()) throw Failure("written", file, GetLastError());
      return;
    }
  }
  // Nothing whole left means the crash cut the first write: the table begins again.
  const bool emptied = CutTornEnd(log.get(), file);
  const uint64_t before = SizeOf(log.get(), file);
  const std::string text = emptied ? std::string(head) + std::string(line) : std::string(line);
  try {
    WriteAll(log.get(), text, file);
    if (!FlushFileBuffers(log.get())) throw Failure("written", file, GetLastError());
  } catch (...) {
    // A full disk may have taken part of the line: take it back.
    try {
      if (SizeOf(log.get(), file) != before) CutTo(log.get(), before, file, "written");
    } catch (const std::runtime_error&) {
      // The first failure is the one to report.
    }
    throw;
  }
  if (!log.Close()) throw Failure("written", file, GetLastError());
}

void WindowsLogFiles::DropTornEnd(const std::filesystem::path& file) {
  RemoveStrayTemporaries(file);
  Handle log = OpenLog(file, kAppendAccess | DELETE, "repaired");
  if (!log.valid()) return;
  if (CutTornEnd(log.get(), file)) {
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(log.get(), FileDispositionInfo, &gone, sizeof gone))
      throw Failure("repaired", file, GetLastError());
  }
}

std::optional<std::string> WindowsLogFiles::Read(const std::filesystem::path& file) {
  Handle log = OpenLog(file, GENERIC_READ, "read");
  if (!log.valid()) return std::nullopt;
  std::string text;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(log.get(), buffer, sizeof buffer, &got, nullptr))
      throw Failure("read", file, GetLastError());
    if (got == 0) break;
    text.append(buffer, got);
  }
  return text;
}

std::string WindowsLogFiles::ReadAt(const std::filesystem::path& file, uint64_t offset,
                                    size_t length) {
  Handle log = OpenLog(file, GENERIC_READ, "read");
  if (!log.valid()) return {};
  const uint64_t size = SizeOf(log.get(), file);
  if (offset >= size) return {};
  std::string text(static_cast<size_t>(std::min<uint64_t>(length, size - offset)), '\0');
  for (size_t got = 0; got < text.size();) {
    const DWORD step = static_cast<DWORD>(std::min<size_t>(text.size() - got, 1u << 20));
    ReadExactlyAt(log.get(), offset + got, text.data() + got, step, file);
    got += step;
  }
  return text;
}

void WindowsLogFiles::ReplaceWithTail(const std::filesystem::path& file, std::string_view head,
                                      uint64_t from) {
  Handle log = OpenLog(file, GENERIC_READ, "read");
  if (!log.valid()) return;
  const uint64_t size = SizeOf(log.get(), file);
  const uint64_t start = std::min(from, size);
  std::filesystem::path temp;
  Handle out;
  // CREATE_NEW never opens what is there already, a planted link included.
  for (int attempt = 0; attempt < 100 && !out.valid(); ++attempt) {
    temp = TemporaryName(file);
    out = Handle(CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                             nullptr));
    if (!out.valid() && GetLastError() != ERROR_FILE_EXISTS &&
        GetLastError() != ERROR_ALREADY_EXISTS)
      break;
  }
  if (!out.valid()) throw Failure("written", file, GetLastError());
  try {
    WriteAll(out.get(), head, file);
    // On the heap: the disk worker's stack is no place for them.
    std::vector<char> buffer(65536);
    std::vector<char> copy(buffer.size());
    for (uint64_t at = start; at < size;) {
      const DWORD length = static_cast<DWORD>(std::min<uint64_t>(buffer.size(), size - at));
      ReadExactlyAt(log.get(), at, buffer.data(), length, file);
      WriteAll(out.get(), std::string_view(buffer.data(), length), file);
      at += length;
    }
    if (!FlushFileBuffers(out.get())) throw Failure("written", file, GetLastError());
    // The copy is what replaces the log: it must give back what was written.
    std::string headBack(head.size(), '\0');
    if (!head.empty())
      ReadExactlyAt(out.get(), 0, headBack.data(), static_cast<DWORD>(head.size()), file);
    bool same = headBack == head;
    for (uint64_t at = start; same && at < size;) {
      const DWORD length = static_cast<DWORD>(std::min<uint64_t>(buffer.size(), size - at));
      ReadExactlyAt(log.get(), at, buffer.data(), length, file);
      ReadExactlyAt(out.get(), head.size() + (at - start), copy.data(), length, file);
      same = std::equal(buffer.begin(), buffer.begin() + length, copy.begin());
      at += length;
    }
    if (!same) throw Failure("written", file, ERROR_WRITE_FAULT);
    if (!out.Close()) throw Failure("written", file, GetLastError());
    log = Handle();  // the move replaces it
    // Write-through: the move is on the disk when it returns, so a crash leaves the old or the
    // new log whole.
    if (!MoveFileExW(temp.c_str(), file.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      throw Failure("replaced", file, GetLastError());
  } catch (...) {
    if (out.valid()) out.Close();
    DeleteFileW(temp.c_str());
    throw;
  }
}

std::optional<uint64_t> WindowsLogFiles::Size(const std::filesystem::path& file) {
  // Does not follow a link: its own attributes carry the reparse flag.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD error = GetLastError();
    if (IsMissing(error)) return std::nullopt;
    throw Failure("read", file, error);
  }
  if (!IsRegular(data.dwFileAttributes)) throw NotARegularFile(file);
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace glacien::platform
