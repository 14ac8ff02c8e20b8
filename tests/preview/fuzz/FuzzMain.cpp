// libFuzzer entry; ORV_FUZZ_TARGET names the target function (see tests/preview/CMakeLists.txt).
#include "tests/preview/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return orv::preview::fuzz::ORV_FUZZ_TARGET(data, size);
}
