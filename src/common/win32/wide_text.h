#pragma once

#include <string>
#include <string_view>

namespace glacien {

// The programs hold text as UTF-8; the Windows API takes UTF-16. Both keep embedded NULs.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace glacien
