#pragma once

#include <string>

#include "common/win32/wide_text.h"

namespace glacien::platform {

// The conversions of the Win32 front ends serve the adapters too.
using glacien::Narrow;
using glacien::Widen;

// The system's own words for an error code (GetLastError, LSTATUS), without the line end.
std::string SystemMessage(unsigned long error);

}  // namespace glacien::platform
