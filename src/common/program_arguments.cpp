/*
 * Collects the program's arguments as UTF-8 strings and builds a null-terminated, argv-style
 * pointer list over them.
 */
#include "common/program_arguments.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h:
#include <shellapi.h>
#endif

namespace glacien {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 0; i < count; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    // The first call's size counts the terminating null, hence size - 1; a failed conversion (0)
    // gives an empty argument.
    std::string text(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
    arguments.push_back(text);
  }
  LocalFree(wide);
#else
  arguments.assign(argv, argv + argc);
#endif
  return arguments;
}

std::vector<const char*> ArgumentPointers(const std::vector<std::string>& arguments) {
  std::vector<const char*> pointers;
  for (const std::string& a : arguments) pointers.push_back(a.c_str());
  // A trailing null as argv has; the pointers are valid only while `arguments` lives unchanged.
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace glacien
