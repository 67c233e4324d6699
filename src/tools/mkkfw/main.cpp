// mkkfw: makes a Glacien firmware file (.kfw) from an Intel HEX file.
#include <iostream>
#include <string>

#include "tools/mkkfw/make_kfw.h"
#include "tools/mkkfw/mkkfw_command.h"

namespace {

constexpr const char* kUsage =
    "usage: mkkfw [--warning TEXT] INPUT.hex OUTPUT.kfw\n"
    "  --warning TEXT   shown to the user once before the update (one line)\n";

}  // namespace

int main(int argc, char** argv) {
  std::string warning = glacien::mkkfw::kDefaultWarning;
  std::string input, output;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--warning" && i + 1 < argc) {
      warning = argv[++i];
    } else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      std::cerr << "mkkfw: unknown option '" << a << "'\n" << kUsage;
      return 2;
    } else if (input.empty()) {
      input = a;
    } else if (output.empty()) {
      output = a;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (input.empty() || output.empty()) {
    std::cerr << kUsage;
    return 2;
  }

  return glacien::mkkfw::MakeFirmwareFile(input, output, warning, std::cout, std::cerr);
}
