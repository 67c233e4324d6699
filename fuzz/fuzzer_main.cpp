// libFuzzer's entry for one target, chosen when the fuzzer is built (see CMakeLists.txt).
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GLACIEN_FUZZ_TARGET(data, size);
  return 0;
}
