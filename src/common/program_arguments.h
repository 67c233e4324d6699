#pragma once

#include <string>
#include <vector>

namespace glacien {

// The program's arguments in UTF-8. On Windows they are read from the wide command line: main's
// argv there is in the ANSI code page, which cannot hold every file name.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Pointers into `arguments`, for parsers that take argc and argv.
std::vector<const char*> ArgumentPointers(const std::vector<std::string>& arguments);

}  // namespace glacien
