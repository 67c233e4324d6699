#pragma once

// The log-file adapter of the platform the tests run on, for core tests that want a real disk.
#ifdef _WIN32
#include "platform/windows/windows_log_files.h"
#else
#include "platform/linux/posix_log_files.h"
#endif

namespace glacien::testing {

#ifdef _WIN32
using NativeLogFiles = platform::WindowsLogFiles;
#else
using NativeLogFiles = platform::PosixLogFiles;
#endif

}  // namespace glacien::testing
