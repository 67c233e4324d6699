/*
 * Finds the places the program uses and writes moments as the user reads them: the folder of the
 * running executable, a per-user log folder with a temporary-folder fallback, and a timestamp in
 * the user's regional format and local time zone. Each function stands alone and keeps no state.
 */
#include "platform/windows/windows_places.h"

#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

#include "platform/windows/wide_text.h"

namespace glacien::platform {

std::filesystem::path ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // When the buffer is too small the name comes back cut and the length equals the buffer size,
    // so only a shorter length proves the whole path fit.
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    // A 300-character path gives 260 at first, then 300 below 520 after one doubling.
    path.resize(path.size() * 2);
  }
  return std::filesystem::path(path).parent_path();
}

std::filesystem::path LogFolder() {
  wchar_t* folder = nullptr;
  std::filesystem::path result;
  if (SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder) == S_OK)
    result = std::filesystem::path(folder) / L"Glacien";
  // Called whether or not the lookup succeeded; freeing a null pointer does nothing.
  CoTaskMemFree(folder);
  // Without a profile (a service account set up badly) the logs still go somewhere writable.
  if (result.empty()) result = std::filesystem::temp_directory_path() / L"Glacien";
  return result;
}

std::string WindowsTimestampText(std::chrono::system_clock::time_point moment) {
  // FILETIME counts 100 ns from 1601; the system clock counts from 1970.
  constexpr int64_t kEpochDifference = 116444736000000000LL;
  // Microseconds times 10 are 100 ns units, so the Unix epoch itself gives exactly
  // kEpochDifference; anything finer than a microsecond is dropped.
  const int64_t ticks =
      std::chrono::duration_cast<std::chrono::microseconds>(moment.time_since_epoch()).count() *
          10 +
      kEpochDifference;
  FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME universal{}, local{};
  if (!FileTimeToSystemTime(&utc, &universal) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local))
    return {};
  wchar_t date[128] = {};
  wchar_t time[128] = {};
  GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, date, 128, nullptr);
  std::string text = Narrow(date);
  if (local.wHour != 0 || local.wMinute != 0 || local.wSecond != 0) {
    GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &local, nullptr, time, 128);
    text += ' ' + Narrow(time);
  }
  return text;
}

}  // namespace glacien::platform
