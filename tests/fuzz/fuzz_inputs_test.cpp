#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_target.h"

namespace glacien::fuzz {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> InputsOf(const std::string& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) files.push_back(it->path());
  return files;
}

// Every seed and every input that once showed a fault, through the same checks the fuzzers make;
// in the sanitizer build this also replays what only the sanitizers see.
TEST(FuzzInputs, EveryKeptInputPassesItsTarget) {
  for (const Target& target : kTargets) {
    int files = 0;
    for (const char* kind : {"/corpus/", "/regressions/"}) {
      for (const fs::path& file : InputsOf(std::string(GLACIEN_FUZZ_DIR) + kind + target.name)) {
        SCOPED_TRACE(file.string());
        std::ifstream in(file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        ++files;
        try {
          target.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        } catch (const Finding& e) {
          ADD_FAILURE() << target.name << ": " << e.what();
        } catch (const std::exception& e) {
          ADD_FAILURE() << target.name << " let an exception out: " << e.what();
        }
      }
    }
    EXPECT_GT(files, 0) << target.name << " has no seeds";
  }
}

}  // namespace
}  // namespace glacien::fuzz
