#include "platform/windows/wide_text.h"

#include <windows.h>

namespace glacien::platform {

std::string SystemMessage(unsigned long error) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // FormatMessageW allocates the buffer itself; on failure the text stays empty and the error
  // number is reported instead.
  std::wstring text = length > 0 ? std::wstring(buffer, length) : std::wstring();
  LocalFree(buffer);
  // System messages end in a line break; trailing CR, LF and spaces are cut.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  if (text.empty()) return "system error " + std::to_string(error);
  return Narrow(text);
}

}  // namespace glacien::platform
