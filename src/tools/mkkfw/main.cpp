// mkkfw: makes a Glacien firmware file (.kfw) from an Intel HEX file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "reflash/core/reflash_flow.h"
#include "tools/mkkfw/make_kfw.h"

namespace {

constexpr const char* kUsage =
    "usage: mkkfw [--warning TEXT] INPUT.hex OUTPUT.kfw\n"
    "  --warning TEXT   shown to the user once before the update (one line)\n";

// The old file stays whole until the new one is complete.
bool WriteWhole(const std::string& path, const std::string& text, std::string& problem) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      problem = "cannot write '" + temporary + "'";
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    problem = "cannot write '" + path + "'";
    return false;
  }
  return true;
}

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

  std::string hex, problem;
  if (!glacien::reflash::ReadFirmwareFile(input, hex, problem)) {
    std::cerr << "mkkfw: " << input << ": " << problem << "\n";
    return 1;
  }
  const auto made = glacien::mkkfw::MakeKfw(hex, warning);
  if (!made.ok) {
    std::cerr << "mkkfw: " << input << ": " << made.error << "\n";
    return 1;
  }
  if (!WriteWhole(output, made.kfw, problem)) {
    std::cerr << "mkkfw: " << problem << "\n";
    return 1;
  }
  return 0;
}
